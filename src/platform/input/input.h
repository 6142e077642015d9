#pragma once
// Direct keyboard and pointer input. The runner feeds device state in as it
// arrives and latches it once a frame, so every component in a frame sees the
// same presses and releases.
#include <array>
#include <cstdint>
#include <string_view>

namespace ht {

// clang-format off
enum class Key : std::uint16_t {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, LeftShift, RightShift, LeftControl, RightControl, LeftAlt,
  Escape, Return, Tab, Backspace,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  Count
};
// clang-format on

// Accepts the key names content and scripts use; false for anything else.
bool keyFromName(std::string_view name, Key& out);
// The canonical name ("A", "Alpha0", "Return"); "None" outside the range.
const char* keyName(Key k);

class InputState {
 public:
  static constexpr int kMouseButtons = 3;

  // Raw device state; takes effect at the next beginFrame. Keys are the
  // device's: a key the player moved elsewhere works the game's key bound to it.
  void setKey(Key k, bool held);
  // The device key that works the game's key `action` (itself by default).
  void setBinding(Key action, Key device);
  // The game's key a device key works (itself unless rebound; None when the
  // player moved its own key elsewhere and bound nothing to it).
  Key actionFor(Key device) const;
  // A device key that went down this frame (Key::None when none did), for a
  // settings screen waiting for the key to bind.
  Key deviceKeyDown() const;
  void setMouseButton(int button, bool held);  // buttons outside 0..2 are ignored
  // "Mouse X" / "Mouse Y": the pointer movement of the frame. Kept until set again.
  void setPointerAxis(std::string_view name, float v);

  // Latches the raw state into what this frame's queries see.
  void beginFrame();

  bool key(Key k) const;
  bool keyDown(Key k) const;
  bool keyUp(Key k) const;
  bool mouseButton(int button) const;
  bool mouseButtonDown(int button) const;
  bool mouseButtonUp(int button) const;
  float pointerAxis(std::string_view name) const;  // unknown names read 0

  // A process-wide default unless another was set; null restores the default.
  static InputState& current();
  static void setCurrent(InputState* s);

 private:
  static constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
  struct Edge {
    bool raw = false;   // as last reported by the device
    bool held = false;  // latched for this frame
    bool was = false;   // latched for the previous frame
  };
  static bool valid(Key k) { return k > Key::None && k < Key::Count; }
  static bool validButton(int b) { return b >= 0 && b < kMouseButtons; }
  std::array<Edge, kKeys> keys_{};
  std::array<Edge, kKeys> device_{};
  std::array<Key, kKeys> bound_ = identity();
  static std::array<Key, kKeys> identity() {
    std::array<Key, kKeys> a{};
    for (std::size_t i = 0; i < kKeys; ++i) a[i] = static_cast<Key>(i);
    return a;
  }
  std::array<Edge, kMouseButtons> buttons_{};
  float mouseX_ = 0, mouseY_ = 0;
};

// The calls game components make.
namespace Input {
inline bool GetKey(Key k) { return InputState::current().key(k); }
inline bool GetKeyDown(Key k) { return InputState::current().keyDown(k); }
inline bool GetKeyUp(Key k) { return InputState::current().keyUp(k); }
inline bool GetMouseButton(int b) { return InputState::current().mouseButton(b); }
inline bool GetMouseButtonDown(int b) { return InputState::current().mouseButtonDown(b); }
inline bool GetMouseButtonUp(int b) { return InputState::current().mouseButtonUp(b); }
inline float GetAxis(std::string_view name) { return InputState::current().pointerAxis(name); }
}  // namespace Input

}  // namespace ht
