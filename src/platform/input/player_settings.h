#pragma once
// The player's own settings (sound, looking, the on-screen controls, the
// display, graphics, text size and keys), kept in the preference store under
// "settings.NAME" and "settings.key.KEY", written at once on every change.
// Whoever a setting concerns reads it when it needs it, so a change applies
// from the next frame on. A setting nobody has set reads its default, which is
// how the game behaved before it had settings.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/input.h"

namespace ht {

struct SettingInfo {
  const char* name;
  int fallback;
  int lo, hi;
  // When not empty, the only values allowed (a frame cap of 30, 60 or none).
  std::vector<int> choices;
};

class PlayerSettings {
 public:
  static PlayerSettings& get();
  static const std::vector<SettingInfo>& all();
  static const SettingInfo* find(std::string_view name);

  // The value, or the default when unset; 0 for a name that is no setting.
  int value(std::string_view name) const;
  // value / 100, for the settings given in percent.
  float fraction(std::string_view name) const { return static_cast<float>(value(name)) / 100.0f; }
  // How a look source (the mouse and the right stick, or touch) scales its
  // motion, and -1 on y when the player inverted it, so every source reads the
  // same two settings the same way.
  struct Look {
    float sensitivity;
    float ySign;
  };
  Look look(bool touch) const;
  // Sets, applies and saves. The error text for a name that is no setting or a
  // value it cannot take; empty when done.
  std::string set(std::string_view name, int v);
  // The next allowed value after the current one, or before it for a negative
  // `dir` (wrapping), or `step` added within the range (stopping at its ends).
  std::string cycle(std::string_view name, int dir = 1);
  std::string step(std::string_view name, int step);

  // The device key that works the game's key `action` (itself unless rebound).
  Key binding(Key action) const { return bindings_[static_cast<std::size_t>(action)]; }
  // Binds and saves; a device key bound to another action before is swapped
  // over to the key `action` had, so no two actions share one key.
  std::string bind(Key action, Key device);
  // The game's keys a player may move to other keys, in the order shown.
  static const std::vector<Key>& rebindable();

  // Where the settings are kept (the progress store, set up by the runner).
  struct Store {
    std::function<bool(const std::string& key)> has;
    std::function<int(const std::string& key, int fallback)> getInt;
    std::function<std::string(const std::string& key)> getText;
    std::function<void(const std::string& key, int v)> setInt;
    std::function<void(const std::string& key, const std::string& v)> setText;
    std::function<void()> save;
    std::function<void(const std::string& message)> error;
  };
  // Reads the settings from the store and keeps it for saving. A stored value
  // out of range (or a key name the game does not know) is reported through
  // the store's `error` and left at its default.
  void load(Store store);
  // Defaults, no store: as a fresh install.
  void reset();

 private:
  PlayerSettings();
  void applyBindings() const;
  std::vector<int> values_;
  std::array<Key, static_cast<std::size_t>(Key::Count)> bindings_{};
  Store store_;
  bool stored_ = false;
};

}  // namespace ht
