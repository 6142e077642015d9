#pragma once
// The settings screen, reached from the main menu and from a level's pause
// panel: one row per setting (SettingRow) and a page of keys (KeyRow), each
// change saved and applied at once (see platform/input/player_settings.h).
#include <string>

#include "platform/core/engine.h"
#include "platform/core/reflect.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace ht {

// The panel itself: shown in place of `previous`, which it shows again on Back
// (its button, or the back key). `keysPage` is the page of keys over it.
class SettingsPanel : public Component {
 public:
  static void describe(TypeBuilder<SettingsPanel>& t);
  Ref<GameObject> previous;
  Ref<GameObject> keysPage;

  void Open();
  void Back();
  void ShowKeys();
  void HideKeys();
  // After every update, so the panel it came back to does not take the same key press.
  void LateUpdate() override;
};

// One setting: `Down` and `Up` step it by `step` within its range, or move to
// the previous / next choice when `step` is 0 (a switch, the frame cap, the
// shadows); `value` shows it. A volume plays a test tone at its new level.
class SettingRow : public Component {
 public:
  static void describe(TypeBuilder<SettingRow>& t);
  std::string setting;
  int step = 10;
  Ref<Text> value;

  void Down();
  void Up();
  void Update() override;
  // How a setting's value reads on screen ("80 %", "On", "Unlimited").
  static std::string shown(const std::string& setting, int v);

 private:
  void changed();
};

// One of the game's keys: `Listen` waits for the next key pressed and puts the
// action on it (the back key cancels); `value` shows the key it is on.
class KeyRow : public Component {
 public:
  static void describe(TypeBuilder<KeyRow>& t);
  KeyRow();
  ~KeyRow() override;
  std::string key;
  Ref<Text> value;

  void Listen();
  void Update() override;
  // Whether any row is waiting for a key (or the back key just cancelled one),
  // so the back key cancels the wait alone.
  static bool anyListening();

 private:
  bool listening_ = false;
  long long listenFrame_ = -1;
  static inline long long cancelledFrame_ = -1;
};

}  // namespace ht
