/*
 * Turns raw key, button and pointer reports into per-frame answers, and translates between key
 * names and Key values. The setters for keys and buttons write only raw flags; beginFrame moves
 * those into held and was, and the Down and Up queries compare the two. Bindings take effect
 * inside beginFrame: device_ is indexed by the physical key, keys_ by the game's key, and bound_
 * leads from the second to the first.
 */
#include "platform/input/input.h"

namespace ht {

namespace {

struct Named {
  const char* name;
  Key key;
};

// Canonical names first, so keyName can use the same table.
constexpr Named kNames[] = {
    {"Space", Key::Space},
    {"LeftShift", Key::LeftShift},
    {"RightShift", Key::RightShift},
    {"LeftControl", Key::LeftControl},
    {"RightControl", Key::RightControl},
    {"LeftAlt", Key::LeftAlt},
    {"Escape", Key::Escape},
    {"Return", Key::Return},
    {"Tab", Key::Tab},
    {"Backspace", Key::Backspace},
    {"UpArrow", Key::UpArrow},
    {"DownArrow", Key::DownArrow},
    {"LeftArrow", Key::LeftArrow},
    {"RightArrow", Key::RightArrow},
    {"Enter", Key::Return},
};

constexpr const char* kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr const char* kDigits[] = {"Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4",
                                   "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9"};

// Relies on the letters and the digits each being consecutive in Key: offset(Key::A, 2) is Key::C.
Key offset(Key base, int n) { return static_cast<Key>(static_cast<int>(base) + n); }

// Holds the pointer setCurrent stores. The object is not owned here, so it must outlive its time
// as the current one.
InputState*& installed() {
  static InputState* s = nullptr;
  return s;
}

}  // namespace

// Leaves out untouched on failure. A single character is settled without the table: "w" and "W"
// both give Key::W, "7" gives Key::Alpha7.
bool keyFromName(std::string_view name, Key& out) {
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') {
      out = offset(Key::A, c - 'A');
      return true;
    }
    if (c >= '0' && c <= '9') {
      out = offset(Key::Alpha0, c - '0');
      return true;
    }
    return false;
  }
  if (name.size() == 6 && name.starts_with("Alpha") && name[5] >= '0' && name[5] <= '9') {
    out = offset(Key::Alpha0, name[5] - '0');
    return true;
  }
  for (const Named& n : kNames)
    if (name == n.name) {
      out = n.key;
      return true;
    }
  return false;
}

const char* keyName(Key k) {
  if (k >= Key::A && k <= Key::Z) return kLetters[static_cast<int>(k) - static_cast<int>(Key::A)];
  if (k >= Key::Alpha0 && k <= Key::Alpha9) return kDigits[static_cast<int>(k) - static_cast<int>(Key::Alpha0)];
  // Return is listed before its alias Enter, so the first match gives the canonical name.
  for (const Named& n : kNames)
    if (n.key == k) return n.name;
  return "None";
}

// Only the last report before beginFrame counts, since each one overwrites raw.
void InputState::setKey(Key k, bool held) {
  if (valid(k)) device_[static_cast<std::size_t>(k)].raw = held;
}
void InputState::setBinding(Key action, Key device) {
  if (valid(action) && valid(device)) bound_[static_cast<std::size_t>(action)] = device;
}
Key InputState::actionFor(Key device) const {
  if (!valid(device)) return Key::None;
  // A key still bound to itself wins over the scan. With W and E swapped, bound_[W] is E, so
  // asking for E falls through to the loop and finds W.
  if (bound_[static_cast<std::size_t>(device)] == device) return device;
  for (std::size_t i = 1; i < kKeys; ++i)
    if (bound_[i] == device) return static_cast<Key>(i);
  return Key::None;
}

// Looks at device_ rather than keys_, so bindings play no part; of several new presses the lowest
// Key value is returned.
Key InputState::deviceKeyDown() const {
  for (std::size_t i = 1; i < kKeys; ++i)
    if (device_[i].held && !device_[i].was) return static_cast<Key>(i);
  return Key::None;
}
void InputState::setMouseButton(int b, bool held) {
  if (validButton(b)) buttons_[static_cast<std::size_t>(b)].raw = held;
}
void InputState::setPointerAxis(std::string_view name, float v) {
  if (name == "Mouse X")
    mouseX_ = v;
  else if (name == "Mouse Y")
    mouseY_ = v;
}

void InputState::beginFrame() {
  for (Edge& e : device_) {
    // was has to take the old held before held is overwritten, or no edge would ever show.
    e.was = e.held;
    e.held = e.raw;
  }
  for (std::size_t i = 0; i < kKeys; ++i) {
    Edge& e = keys_[i];
    e.was = e.held;
    // Reads the raw flag of the bound device key: with bound_[W] set to E, holding E holds W.
    e.held = device_[static_cast<std::size_t>(bound_[i])].raw;
  }
  for (Edge& e : buttons_) {
    e.was = e.held;
    e.held = e.raw;
  }
}

bool InputState::key(Key k) const { return valid(k) && keys_[static_cast<std::size_t>(k)].held; }
bool InputState::keyDown(Key k) const {
  if (!valid(k)) return false;
  const Edge& e = keys_[static_cast<std::size_t>(k)];
  return e.held && !e.was;
}
bool InputState::keyUp(Key k) const {
  if (!valid(k)) return false;
  const Edge& e = keys_[static_cast<std::size_t>(k)];
  return !e.held && e.was;
}
bool InputState::mouseButton(int b) const { return validButton(b) && buttons_[static_cast<std::size_t>(b)].held; }
bool InputState::mouseButtonDown(int b) const {
  if (!validButton(b)) return false;
  const Edge& e = buttons_[static_cast<std::size_t>(b)];
  return e.held && !e.was;
}
bool InputState::mouseButtonUp(int b) const {
  if (!validButton(b)) return false;
  const Edge& e = buttons_[static_cast<std::size_t>(b)];
  return !e.held && e.was;
}
float InputState::pointerAxis(std::string_view name) const {
  if (name == "Mouse X") return mouseX_;
  if (name == "Mouse Y") return mouseY_;
  return 0;
}

InputState& InputState::current() {
  static InputState fallback;
  InputState* s = installed();
  return s ? *s : fallback;
}
void InputState::setCurrent(InputState* s) { installed() = s; }

}  // namespace ht
