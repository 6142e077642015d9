#include "platform/app/settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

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
  return (end && *end == '\0' && end != it->second.c_str()) ? v : fallback;
}

void Settings::set(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }

std::string Settings::loadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "cannot read " + path;
  std::stringstream ss;
  ss << in.rdbuf();
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(ss.str(), nullptr, true, true);
  } catch (const nlohmann::json::parse_error& e) {
    return path + ": " + e.what();
  }
  if (!j.is_object()) return path + ": expected a JSON object of settings";
  for (auto& [k, v] : j.items()) {
    if (v.is_string())
      values_[k] = v.get<std::string>();
    else if (v.is_number() || v.is_boolean())
      values_[k] = v.dump();
    else
      return path + ": setting \"" + k + "\" must be a text or a number";
  }
  return "";
}

}  // namespace ht
