#pragma once
// Deployment settings (store links, advert unit identifiers, ...): texts by
// key, read from content/settings.json and overridden on the command line.
#include <map>
#include <string>
#include <string_view>

namespace ht {

class Settings {
 public:
  static Settings& get();
  // The value, or fallback when the key is not set.
  std::string text(std::string_view key, std::string_view fallback = "") const;
  double number(std::string_view key, double fallback) const;
  void set(std::string key, std::string value);
  // Reads a JSON object of texts and numbers; returns an error text, empty on success.
  std::string loadFile(const std::string& path);
  void clear() { values_.clear(); }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace ht
