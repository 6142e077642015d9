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
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/input/input.h"

namespace ht {

template <class T>
class TypeBuilder;
class TouchControls;

// The screen size content is laid out for; a headless run's screen.
inline constexpr int kReferenceWidth = 1280;
inline constexpr int kReferenceHeight = 720;

// A rectangle in window pixels, y growing downwards from the top-left corner.
struct ScreenRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(glm::vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  glm::vec2 centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

// Where the UI layout puts an object on a w x h window (empty when it is not
// drawn), and how many window pixels one reference pixel is.
ScreenRect touchRectOf(const GameObject& o, int w, int h);
float touchScale(int w, int h);

// A stick's reading for a finger at `finger`: the offset from the centre over
// the radius, clamped to the unit circle; up on screen is +y.
glm::vec2 stickValue(glm::vec2 centre, float radius, glm::vec2 finger);

// One on-screen control under the rig: a scene object with a RectLayout (and
// an Image to be seen by), worked by the fingers that land on it.
class TouchControl : public Component {
 public:
  TouchControl();
  ~TouchControl() override;
  // Shown: active and enabled, and its rig (if any) shown.
  bool shown() const;
  static const std::vector<TouchControl*>& all();

  virtual void fingerDown(TouchControls& t, glm::vec2 p) = 0;
  virtual void fingerMove(TouchControls& t, glm::vec2 from, glm::vec2 to) = 0;
  virtual void fingerUp(TouchControls& t) = 0;
};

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

  // Fingers, in window pixels. A finger that lands on a shown control works
  // that control until it goes up, wherever it moves; the topmost control
  // (last in scene order) takes it. Fingers are told apart by id, so a stick
  // and buttons work at once. A finger id already down goes up first; moves
  // and ups of fingers not down are ignored.
  void touchDown(long long id, glm::vec2 p);
  void touchMove(long long id, glm::vec2 p);
  void touchUp(long long id, glm::vec2 p);
  bool fingerDown(long long id) const { return fingers_.count(id) != 0; }
  glm::vec2 fingerAt(long long id) const;  // where a finger down is; (0, 0) for others
  // The shown control a finger landing at p would work, or null.
  TouchControl* controlAt(glm::vec2 p) const;

  // The interface over the controls. A finger works it, as a mouse or a tap
  // does, when it lands where the interface takes it (a button on top) or on
  // no control at all; one such finger at a time, until it lifts.
  class Interface {
   public:
    virtual ~Interface() = default;
    virtual bool takes(glm::vec2 p) = 0;  // window pixels, as the fingers
    virtual void down(glm::vec2 p) = 0;
    virtual void move(glm::vec2 p) = 0;
    virtual void up(glm::vec2 p) = 0;
  };
  void setInterface(Interface* ui) { ui_ = ui; }
  // The window the fingers and the layout are measured in (default 1280x720).
  void setScreen(int w, int h);
  int screenWidth() const { return screenW_; }
  int screenHeight() const { return screenH_; }

  // Called once a frame, after InputState::beginFrame.
  void beginFrame();

  // Whether the player last used keys (a keyboard or a gamepad) rather than
  // the screen: the on-screen controls are then not drawn, though they still
  // work a finger that lands on them (which brings them back).
  void noteKeysInUse(bool keys) { keysInUse_ = keys; }
  bool keysInUse() const { return keysInUse_; }

  // True while the mute rule above silences the on-screen controls.
  static bool muted();

  static TouchControls& current();
  static void setCurrent(TouchControls* t);  // null restores the default

 private:
  struct Edge {
    bool raw = false;
    bool pulse = false;  // a pending tap
    int fingers = 0;     // fingers on on-screen buttons driving it, counted each frame
    bool held = false;
    bool was = false;
    void latch() {
      was = held;
      held = raw || pulse || fingers > 0;
      pulse = false;
    }
  };
  struct Finger {
    Ref<TouchControl> control;  // null: the finger landed on no control
    glm::vec2 pos{0};
    bool onInterface = false;
  };
  struct Look {
    float dx = 0, dy = 0;
    bool moved = false, movedLast = false;
  };
  friend class TouchStick;
  friend class TouchLookArea;
  friend class TouchButton;
  Edge& buttonEdge(std::string_view name);
  void release(Finger& f);
  glm::vec2 onScreen(glm::vec2 p) const;
  std::map<long long, Finger> fingers_;
  Interface* ui_ = nullptr;
  bool interfaceHeld_ = false;  // a finger works the interface
  std::map<std::string, std::pair<std::string, Look>, std::less<>> looks_;  // by horizontal axis name
  int screenW_ = kReferenceWidth, screenH_ = kReferenceHeight;
  bool keysInUse_ = false;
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
  // A level is playing: its controls are up and time moves. A gamepad's d-pad
  // then attacks rather than moving the menu focus, for real pads and scripted ones alike.
  static bool levelPlays();
};

// Drag from its centre: the offset over `radius` (reference pixels; 0 is half
// the smaller side), clamped to 1, read as two axes. `knob`, when set, follows
// the finger.
class TouchStick : public TouchControl {
 public:
  static void describe(TypeBuilder<TouchStick>& t);
  std::string horizontal = "Horizontal";
  std::string vertical = "Vertical";
  float radius = 0;
  Ref<GameObject> knob;

  void fingerDown(TouchControls& t, glm::vec2 p) override;
  void fingerMove(TouchControls& t, glm::vec2 from, glm::vec2 to) override;
  void fingerUp(TouchControls& t) override;
  void OnDisable() override;

 private:
  void drive(TouchControls& t, glm::vec2 value);
  bool held_ = false;
};

// Finger motion read as look axes, `scale` per window pixel as the mouse is,
// up positive; the motion of a frame, 0 once the finger is still.
class TouchLookArea : public TouchControl {
 public:
  static void describe(TypeBuilder<TouchLookArea>& t);
  std::string horizontal = "Mouse X";
  std::string vertical = "Mouse Y";
  float scale = 0.1f;

  void fingerDown(TouchControls&, glm::vec2) override {}
  void fingerMove(TouchControls& t, glm::vec2 from, glm::vec2 to) override;
  void fingerUp(TouchControls&) override {}
};

// An on-screen button: held while a finger is on it, and a tap shorter than
// a frame still counts for one. It drives a named button ("Jump"), a key or a
// mouse button (whichever are set).
struct TouchKeyName {
  Key key = Key::None;
};
struct TouchMouseButton {
  int index = -1;
};
void readField(const Json& j, TouchKeyName& v, LoadContext& ctx);
void readField(const Json& j, TouchMouseButton& v, LoadContext& ctx);

class TouchButton : public TouchControl {
 public:
  static void describe(TypeBuilder<TouchButton>& t);
  std::string button;
  TouchKeyName key;
  TouchMouseButton mouseButton;

  void fingerDown(TouchControls& t, glm::vec2 p) override;
  void fingerMove(TouchControls&, glm::vec2, glm::vec2) override {}
  void fingerUp(TouchControls&) override {}
  // Counts one finger on it into what it drives.
  void holdFor(TouchControls& t) const;

 private:
  template <class F>
  void each(TouchControls& t, F f) const;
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
