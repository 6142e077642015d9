/*
 * Runs the settings screen: buttons and the Escape key change the panel, a setting or a key
 * binding, and the rows read the result back from PlayerSettings. Rows hold no copy of a value, so
 * their Update shows what PlayerSettings has now, whoever changed it. Key rows join one shared
 * list, which keeps a single row listening at a time and tells the panel whether Escape belongs to
 * a row. That relies on the rows' Update running before the panel's LateUpdate in a frame.
 */
#include "menus/SettingsPanel.h"

#include <vector>

#include "platform/input/player_settings.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"

namespace ht {

namespace {
std::vector<KeyRow*>& rows() {
  static std::vector<KeyRow*> r;
  return r;
}
}  // namespace

void SettingsPanel::describe(TypeBuilder<SettingsPanel>& t) {
  t.field("previous", &SettingsPanel::previous).field("keysPage", &SettingsPanel::keysPage);
  t.op("Open", &SettingsPanel::Open)
      .op("Back", &SettingsPanel::Back)
      .op("ShowKeys", &SettingsPanel::ShowKeys)
      .op("HideKeys", &SettingsPanel::HideKeys);
}

void SettingsPanel::Open() {
  gameObject().SetActive(true);
  // Closed on opening, so the screen starts on the settings even if the keys were left open.
  if (keysPage) keysPage->SetActive(false);
  previous->SetActive(false);
}

void SettingsPanel::Back() {
  // Goes back one level at a time: the first Back closes the keys, the next leaves the screen.
  if (keysPage && keysPage->activeSelf()) {
    HideKeys();
    return;
  }
  gameObject().SetActive(false);
  previous->SetActive(true);
}

void SettingsPanel::ShowKeys() { keysPage->SetActive(true); }
void SettingsPanel::HideKeys() { keysPage->SetActive(false); }

void SettingsPanel::LateUpdate() {
  if (!Input::GetKeyDown(Key::Escape) || KeyRow::anyListening()) return;
  Back();
}

void SettingRow::describe(TypeBuilder<SettingRow>& t) {
  t.field("setting", &SettingRow::setting).field("step", &SettingRow::step).field("value", &SettingRow::value);
  t.op("Down", &SettingRow::Down).op("Up", &SettingRow::Up);
}

std::string SettingRow::shown(const std::string& setting, int v) {
  const SettingInfo* s = PlayerSettings::find(setting);
  if (!s) return "?";
  // The named settings come before the range test; a volume of 80 falls through to "80 %".
  if (setting == "frameCap") return v == 0 ? "Unlimited" : std::to_string(v) + " fps";
  if (setting == "shadows") return v == 0 ? "Off" : v == 1 ? "Low" : "High";
  if (s->lo == 0 && s->hi == 1) return v ? "On" : "Off";
  return std::to_string(v) + " %";
}

void SettingRow::Down() {
  PlayerSettings& s = PlayerSettings::get();
  const std::string err = step > 0 ? s.step(setting, -step) : s.cycle(setting, -1);
  if (!err.empty()) throw StopHandler(err);
  changed();
}

void SettingRow::Up() {
  PlayerSettings& s = PlayerSettings::get();
  const std::string err = step > 0 ? s.step(setting, step) : s.cycle(setting);
  if (!err.empty()) throw StopHandler(err);
  changed();
}

void SettingRow::changed() {
  // Played after the change was stored, so the tone is heard at the new level.
  if (setting == "musicVolume" || setting == "effectsVolume") Audio::get().playTestTone(setting == "musicVolume");
  Update();
}

void SettingRow::Update() {
  if (value) value->setText(shown(setting, PlayerSettings::get().value(setting)));
}

void KeyRow::describe(TypeBuilder<KeyRow>& t) {
  t.field("key", &KeyRow::key).field("value", &KeyRow::value);
  t.op("Listen", &KeyRow::Listen);
}

KeyRow::KeyRow() { rows().push_back(this); }
KeyRow::~KeyRow() { std::erase(rows(), this); }

bool KeyRow::anyListening() {
  // A cancelled row has already stopped listening by LateUpdate; the frame number keeps this true
  // until the frame ends, so the same Escape does not also close the panel.
  if (cancelledFrame_ == Time::frameCount()) return true;
  for (KeyRow* r : rows())
    if (r->listening_) return true;
  return false;
}

void KeyRow::Listen() {
  Key k = Key::None;
  if (!keyFromName(key, k)) throw StopHandler("unknown key \"" + key + "\"");
  for (KeyRow* r : rows()) r->listening_ = false;
  listening_ = true;
  // The press that chose the row is not the key to bind.
  listenFrame_ = Time::frameCount();
  Update();
}

void KeyRow::Update() {
  Key action = Key::None;
  if (!keyFromName(key, action)) return;
  // A row chosen in frame 40 first looks for a key in frame 41.
  if (listening_ && Time::frameCount() != listenFrame_) {
    const Key pressed = InputState::current().deviceKeyDown();
    if (pressed == Key::Escape) {
      listening_ = false;
      cancelledFrame_ = Time::frameCount();
    } else if (pressed != Key::None) {
      listening_ = false;
      if (std::string err = PlayerSettings::get().bind(action, pressed); !err.empty()) Log::get().error(err);
    }
  }
  if (!value) return;
  // The number keys read as what is printed on them.
  std::string shown = keyName(PlayerSettings::get().binding(action));
  // "Alpha7" has six characters and becomes "7"; longer names stay whole.
  if (shown.size() == 6 && shown.starts_with("Alpha")) shown = shown.substr(5);
  value->setText(listening_ ? "press a key" : shown);
}

}  // namespace ht
