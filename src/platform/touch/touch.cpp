#include "platform/touch/touch.h"

#include <algorithm>
#include <vector>

#include "platform/core/reflect.h"

namespace ht {

namespace {

std::vector<const TouchControlRig*>& rigs() {
  static std::vector<const TouchControlRig*> r;
  return r;
}

TouchControls*& installed() {
  static TouchControls* t = nullptr;
  return t;
}

// Rigs still being built from content are not part of a scene yet.
bool inScene(const TouchControlRig* r) { return r->handleId().index != 0 && r->gameObject().inEngine(); }

}  // namespace

// ---- the rig ----

TouchControlRig::TouchControlRig() { rigs().push_back(this); }
TouchControlRig::~TouchControlRig() { std::erase(rigs(), this); }

void TouchControlRig::describe(TypeBuilder<TouchControlRig>& t) { t.field("sticks", &TouchControlRig::sticks); }

int TouchControlRig::count() { return static_cast<int>(std::count_if(rigs().begin(), rigs().end(), inScene)); }
bool TouchControlRig::anyShown() {
  return std::any_of(rigs().begin(), rigs().end(),
                     [](const TouchControlRig* r) { return inScene(r) && r->isActiveAndEnabled(); });
}

// ---- controls ----

bool TouchControls::muted() { return TouchControlRig::count() > 0 && !TouchControlRig::anyShown(); }

void TouchControls::setAxis(std::string_view name, float v) {
  auto it = axes_.find(name);
  if (it == axes_.end())
    axes_.emplace(std::string(name), v);
  else
    it->second = v;
}
float TouchControls::axis(std::string_view name) const {
  if (muted()) return 0;
  auto it = axes_.find(name);
  return it == axes_.end() ? 0.0f : it->second;
}

void TouchControls::setButton(std::string_view name, bool held) {
  auto it = buttons_.find(name);
  if (it == buttons_.end()) it = buttons_.emplace(std::string(name), Edge{}).first;
  it->second.raw = held;
}
void TouchControls::pressButton(std::string_view name) {
  auto it = buttons_.find(name);
  if (it == buttons_.end()) it = buttons_.emplace(std::string(name), Edge{}).first;
  it->second.pulse = true;
}
const TouchControls::Edge* TouchControls::findButton(std::string_view name) const {
  if (muted()) return nullptr;
  auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : &it->second;
}
bool TouchControls::button(std::string_view name) const {
  const Edge* e = findButton(name);
  return e && e->held;
}
bool TouchControls::buttonDown(std::string_view name) const {
  const Edge* e = findButton(name);
  return e && e->held && !e->was;
}
bool TouchControls::buttonUp(std::string_view name) const {
  const Edge* e = findButton(name);
  return e && !e->held && e->was;
}

void TouchControls::setVirtualKey(Key k, bool held) {
  if (k > Key::None && k < Key::Count) keys_[static_cast<std::size_t>(k)].raw = held;
}
void TouchControls::setVirtualMouseButton(int b, bool held) {
  if (b >= 0 && b < InputState::kMouseButtons) mouse_[static_cast<std::size_t>(b)].raw = held;
}

bool TouchControls::key(Key k) const {
  if (InputState::current().key(k)) return true;
  if (k <= Key::None || k >= Key::Count || muted()) return false;
  return keys_[static_cast<std::size_t>(k)].held;
}
bool TouchControls::keyDown(Key k) const {
  if (InputState::current().keyDown(k)) return true;
  if (k <= Key::None || k >= Key::Count || muted()) return false;
  const Edge& e = keys_[static_cast<std::size_t>(k)];
  return e.held && !e.was;
}
bool TouchControls::mouseButton(int b) const {
  if (InputState::current().mouseButton(b)) return true;
  if (b < 0 || b >= InputState::kMouseButtons || muted()) return false;
  return mouse_[static_cast<std::size_t>(b)].held;
}
bool TouchControls::mouseButtonDown(int b) const {
  if (InputState::current().mouseButtonDown(b)) return true;
  if (b < 0 || b >= InputState::kMouseButtons || muted()) return false;
  const Edge& e = mouse_[static_cast<std::size_t>(b)];
  return e.held && !e.was;
}

void TouchControls::beginFrame() {
  for (auto& [name, e] : buttons_) e.latch();
  for (Edge& e : keys_) e.latch();
  for (Edge& e : mouse_) e.latch();
}

TouchControls& TouchControls::current() {
  static TouchControls fallback;
  TouchControls* t = installed();
  return t ? *t : fallback;
}
void TouchControls::setCurrent(TouchControls* t) { installed() = t; }

}  // namespace ht
