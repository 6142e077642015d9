/*
 * Keeps settings as texts by key and converts them to numbers on request. loadFile and set both
 * overwrite existing keys, so command-line values must be set after the file is loaded to win.
 */
#include "platform/app/settings.h"

#include <cstdlib>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/core/content.h"

namespace ht {

Settings& Settings::get() {
  static Settings s;
  return s;
}

std::string Settings::text(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string(fallback) : it->second;
}

double Settings::number(std::string_view key, double fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  char* end = nullptr;
  double v = std::strtod(it->second.c_str(), &end);
  // The whole text must parse: "12" gives 12, while "12px", an empty text and "true" give the
  // fallback.
  return (end && *end == '\0' && end != it->second.c_str()) ? v : fallback;
}

void Settings::set(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }

std::string Settings::loadFile(const std::string& path) {
  std::shared_ptr<JsonDoc> doc;
  try {
    doc = JsonDoc::readFile(path);
  } catch (const ContentError& e) {
    if (e.line == 0) return path + ": " + e.message;
    // Relies on text() starting with this prefix, which is cut by length without a check.
    return e.text().substr(std::string("content error: ").size());
  }
  auto at = [&](const std::string& pointer, const std::string& msg) {
    auto [line, col] = doc->where(pointer);
    return path + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + msg;
  };
  const nlohmann::json& j = doc->root;
  if (!j.is_object()) return at("", "expected a JSON object of settings");
  // Collects here first, so an error halfway leaves values_ as it was.
  std::map<std::string, std::string, std::less<>> read;
  for (auto& [k, v] : j.items()) {
    if (v.is_string())
      read[k] = v.get<std::string>();
    else if (v.is_number() || v.is_boolean())
      read[k] = v.dump();
    else
      return at("/" + k, "setting \"" + k + "\" must be a text or a number");
  }
  // Nothing is taken from a file that is wrong somewhere.
  for (auto& [k, v] : read) values_[k] = v;
  return "";
}

}  // namespace ht
