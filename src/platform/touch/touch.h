#pragma once
// The on-screen control layer: sticks and buttons drawn over the game, read
// as named axes, named buttons, keys and mouse buttons.
//
// Mute rule: when at least one TouchControlRig exists and none of them is
// active and enabled, the on-screen controls read as idle (axes 0, no named
// buttons, no virtual keys or mouse buttons); the stored values are kept and
// read again once a rig is shown. With no rig at all everything passes
// through, so headless runs without a rig still see what scripts set. The
// device half of key() and mouseButton() is never muted.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/input/input.h"

namespace ht {

template <class T>
class TypeBuilder;

class TouchControls {
 public:
  // Named axes: "Horizontal", "Vertical", "Mouse X", "Mouse Y". Kept until changed.
  void setAxis(std::string_view name, float v);
  float axis(std::string_view name) const;  // unknown names read 0

  // Named buttons; held state takes effect at the next beginFrame.
  void setButton(std::string_view name, bool held);
  // A tap: held for exactly the next frame.
  void pressButton(std::string_view name);
  bool button(std::string_view name) const;
  bool buttonDown(std::string_view name) const;
  bool buttonUp(std::string_view name) const;

  // Keys and mouse buttons pressed through on-screen buttons.
  void setVirtualKey(Key k, bool held);
  void setVirtualMouseButton(int button, bool held);  // 0..2, others ignored

  // Device (InputState::current()) or on-screen.
  bool key(Key k) const;
  bool keyDown(Key k) const;
  bool mouseButton(int button) const;
  bool mouseButtonDown(int button) const;

  // Called once a frame, after InputState::beginFrame.
  void beginFrame();

  // True while the mute rule above silences the on-screen controls.
  static bool muted();

  static TouchControls& current();
  static void setCurrent(TouchControls* t);  // null restores the default

 private:
  struct Edge {
    bool raw = false;
    bool pulse = false;  // a pending tap
    bool held = false;
    bool was = false;
    void latch() {
      was = held;
      held = raw || pulse;
      pulse = false;
    }
  };
  const Edge* findButton(std::string_view name) const;
  std::map<std::string, float, std::less<>> axes_;
  std::map<std::string, Edge, std::less<>> buttons_;
  std::array<Edge, static_cast<std::size_t>(Key::Count)> keys_{};
  std::array<Edge, InputState::kMouseButtons> mouse_{};
};

// Marks the object holding the on-screen controls; the game shows and hides it.
class TouchControlRig : public Component {
 public:
  TouchControlRig();
  ~TouchControlRig() override;
  static void describe(TypeBuilder<TouchControlRig>& t);

  List<Ref<GameObject>> sticks;

  // Rigs that exist (in any state), and whether any is active and enabled.
  static int count();
  static bool anyShown();
};

// The calls game components make.
namespace CrossInput {
inline float GetAxis(std::string_view name) { return TouchControls::current().axis(name); }
inline bool GetButtonDown(std::string_view name) { return TouchControls::current().buttonDown(name); }
inline bool GetButton(std::string_view name) { return TouchControls::current().button(name); }
inline bool GetButtonUp(std::string_view name) { return TouchControls::current().buttonUp(name); }
inline bool GetKey(Key k) { return TouchControls::current().key(k); }
inline bool GetKeyDown(Key k) { return TouchControls::current().keyDown(k); }
inline bool GetMouseButton(int b) { return TouchControls::current().mouseButton(b); }
inline bool GetMouseButtonDown(int b) { return TouchControls::current().mouseButtonDown(b); }
}  // namespace CrossInput

}  // namespace ht
