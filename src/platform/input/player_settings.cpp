/*
 * Keeps the player's numeric settings and key bindings in memory, checks every change against a
 * fixed table, and writes changes through a store of callbacks. values_ runs parallel to the table
 * from all(), so an index in one is an index in the other. cycle and step work out a candidate and
 * leave the checking and saving to set. Until load has handed over a store, changes stay in memory
 * only. Bindings are also pushed to the current InputState whenever they change.
 */
#include "platform/input/player_settings.h"

#include <algorithm>


namespace ht {

namespace {

const std::string kPrefix = "settings.";
const std::string kKeyPrefix = "settings.key.";

std::size_t index(Key k) { return static_cast<std::size_t>(k); }

}  // namespace

// The order is free to change, as saved values go by name, but values_ is filled from this list by
// position.
const std::vector<SettingInfo>& PlayerSettings::all() {
  // Defaults are the game as it was before it had settings.
  static const std::vector<SettingInfo> list = {
      {"musicVolume", 60, 0, 100, {}},
      {"effectsVolume", 100, 0, 100, {}},
      {"mouseSensitivity", 100, 10, 300, {}},
      {"mouseInvertY", 0, 0, 1, {}},
      {"touchSensitivity", 100, 10, 300, {}},
      {"touchInvertY", 0, 0, 1, {}},
      {"touchSize", 100, 80, 140, {}},
      {"touchOpacity", 100, 20, 100, {}},
      {"leftHanded", 0, 0, 1, {}},
      {"fullscreen", 0, 0, 1, {}},
      {"vsync", 1, 0, 1, {}},
      {"frameCap", 0, 0, 60, {0, 30, 60}},
      {"shadows", 2, 0, 2, {}},
      {"renderScale", 100, 50, 100, {}},
      {"textSize", 100, 100, 150, {}},
  };
  return list;
}

const SettingInfo* PlayerSettings::find(std::string_view name) {
  for (const SettingInfo& s : all())
    if (name == s.name) return &s;
  return nullptr;
}

// Both the keys bind accepts as an action and the saved bindings load looks for.
const std::vector<Key>& PlayerSettings::rebindable() {
  static const std::vector<Key> keys = {Key::W,         Key::A, Key::S, Key::D, Key::Space, Key::LeftShift,
                                        Key::Q,         Key::C, Key::E, Key::Z, Key::X,     Key::V,
                                        Key::G,         Key::P, Key::L, Key::H, Key::J,     Key::K,
                                        Key::Alpha1,    Key::Alpha2, Key::Alpha3};
  return keys;
}

PlayerSettings& PlayerSettings::get() {
  static PlayerSettings s;
  return s;
}

PlayerSettings::PlayerSettings() { reset(); }

// Ends by pushing the identity bindings to whichever InputState is current at that moment; one
// installed later has its own bindings until applyBindings runs again.
void PlayerSettings::reset() {
  values_.clear();
  for (const SettingInfo& s : all()) values_.push_back(s.fallback);
  for (std::size_t i = 0; i < bindings_.size(); ++i) bindings_[i] = static_cast<Key>(i);
  store_ = {};
  stored_ = false;
  applyBindings();
}

int PlayerSettings::value(std::string_view name) const {
  const auto& list = all();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (name == list[i].name) return values_[i];
  return 0;
}

PlayerSettings::Look PlayerSettings::look(bool touch) const {
  return {fraction(touch ? "touchSensitivity" : "mouseSensitivity"),
          value(touch ? "touchInvertY" : "mouseInvertY") ? -1.0f : 1.0f};
}

namespace {
// For the choices 0, 30, 60 this gives "0, 30 or 60"; without choices, "from 0 to 100".
std::string allowedText(const SettingInfo& s) {
  if (s.choices.empty()) return "from " + std::to_string(s.lo) + " to " + std::to_string(s.hi);
  std::string t;
  for (std::size_t i = 0; i < s.choices.size(); ++i)
    t += (i == 0 ? "" : i + 1 == s.choices.size() ? " or " : ", ") + std::to_string(s.choices[i]);
  return t;
}
// A list of choices replaces the range test: frameCap refuses 45 although it lies between 0 and
// 60.
bool allowed(const SettingInfo& s, int v) {
  if (!s.choices.empty()) return std::find(s.choices.begin(), s.choices.end(), v) != s.choices.end();
  return v >= s.lo && v <= s.hi;
}
}  // namespace

std::string PlayerSettings::set(std::string_view name, int v) {
  const SettingInfo* s = find(name);
  if (!s) return "no setting \"" + std::string(name) + "\"";
  if (!allowed(*s, v)) return "setting " + std::string(name) + " takes " + allowedText(*s) + ", not " + std::to_string(v);
  // find returns a pointer into the table itself, so the difference is the position shared with
  // values_.
  const std::size_t i = static_cast<std::size_t>(s - all().data());
  // An unchanged value counts as done and causes no write to the store.
  if (values_[i] == v) return "";
  values_[i] = v;
  if (stored_) {
    store_.setInt(kPrefix + s->name, v);
    store_.save();
  }
  return "";
}

std::string PlayerSettings::cycle(std::string_view name, int dir) {
  const SettingInfo* s = find(name);
  if (!s) return "no setting \"" + std::string(name) + "\"";
  const int now = value(name);
  if (!s->choices.empty()) {
    const int n = static_cast<int>(s->choices.size());
    auto it = std::find(s->choices.begin(), s->choices.end(), now);
    // A value off the list counts as just before the first choice.
    const int at = it == s->choices.end() ? -1 : static_cast<int>(it - s->choices.begin());
    // Adding n before the second remainder keeps the index from going negative. With three
    // choices, going back from index 0 gives (-1 % 3 + 3) % 3 = 2, the last one.
    return set(name, s->choices[static_cast<std::size_t>(((at + dir) % n + n) % n)]);
  }
  if (dir > 0) return set(name, now >= s->hi ? s->lo : now + 1);
  return set(name, now <= s->lo ? s->hi : now - 1);
}

std::string PlayerSettings::step(std::string_view name, int by) {
  const SettingInfo* s = find(name);
  if (!s) return "no setting \"" + std::string(name) + "\"";
  // Clamped first, so 95 plus 10 on a 0 to 100 setting lands on 100 instead of being refused by
  // set.
  return set(name, std::clamp(value(name) + by, s->lo, s->hi));
}

std::string PlayerSettings::bind(Key action, Key device) {
  const auto& keys = rebindable();
  if (std::find(keys.begin(), keys.end(), action) == keys.end())
    return std::string("key ") + keyName(action) + " cannot be moved";
  if (device == Key::None || device >= Key::Count) return "no key to bind";
  if (device == Key::Escape) return "Escape stays the back key";
  if (bindings_[index(action)] == device) return "";
  // Whoever had the device key takes over the one this action leaves.
  for (std::size_t i = 0; i < bindings_.size(); ++i)
    if (bindings_[i] == device) {
      // The action's old key is read here, so this has to happen before the action itself is given
      // the new one. Binding W to E when both are at their defaults leaves E on W and W on E.
      bindings_[i] = bindings_[index(action)];
      if (stored_) store_.setText(kKeyPrefix + keyName(static_cast<Key>(i)), keyName(bindings_[i]));
    }
  bindings_[index(action)] = device;
  applyBindings();
  if (stored_) {
    store_.setText(kKeyPrefix + keyName(action), keyName(device));
    store_.save();
  }
  return "";
}

void PlayerSettings::applyBindings() const {
  InputState& in = InputState::current();
  // Starts at 1 because index 0 is Key::None, which setBinding ignores.
  for (std::size_t i = 1; i < bindings_.size(); ++i) in.setBinding(static_cast<Key>(i), bindings_[i]);
}

void PlayerSettings::load(Store store) {
  // Puts every value at its default first, so a key that is absent or refused below needs no
  // further handling.
  reset();
  auto report = [&store](const std::string& m) {
    if (store.error) store.error(m);
  };
  const auto& list = all();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string key = kPrefix + list[i].name;
    if (!store.has(key)) continue;
    const int v = store.getInt(key, list[i].fallback);
    if (allowed(list[i], v))
      values_[i] = v;
    else
      report("saved setting " + key + " must be " + allowedText(list[i]) + ", not " + std::to_string(v) +
             "; using " + std::to_string(list[i].fallback));
  }
  // Bindings are read as a whole: a broken set (two actions on one key) would leave an action unreachable.
  auto bindings = bindings_;
  // Works on a copy, so bindings_ stays at its defaults if the set as a whole is refused.
  for (Key action : rebindable()) {
    const std::string key = kKeyPrefix + keyName(action);
    if (!store.has(key)) continue;
    Key device = Key::None;
    const std::string name = store.getText(key);
    if (!keyFromName(name, device) || device == Key::Escape) {
      report("saved setting " + key + " names no key the game knows: \"" + name + "\"");
      continue;
    }
    bindings[index(action)] = device;
  }
  std::array<int, static_cast<std::size_t>(Key::Count)> uses{};
  // Counts how many actions use each device key over the whole table, unmoved keys included: a
  // lone saved W on A gives A a count of 2, since A still uses itself.
  for (Key k : bindings) ++uses[index(k)];
  if (std::any_of(uses.begin(), uses.end(), [](int n) { return n > 1; }))
    report("saved key settings bind two actions to one key; using the default keys");
  else
    bindings_ = bindings;
  // Moved only after the last report, because report reads store by reference.
  store_ = std::move(store);
  stored_ = true;
  applyBindings();
}

}  // namespace ht
