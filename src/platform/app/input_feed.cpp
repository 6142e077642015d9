/*
 * Passes input to the part that acts on it (key state, touch layer, UI pointer or app) and then
 * reports it to the listener, if one is set. The receiver is always served first, so a listener
 * hears of input already applied. Pointer events with no current UiPointer are dropped and not
 * reported.
 */
#include "platform/app/input_feed.h"

#include <algorithm>

#include "platform/app/app.h"
#include "platform/touch/touch.h"
#include "platform/ui/pointer.h"

namespace ht {

void InputFeed::key(Key k, bool held) {
  input_.setKey(k, held);
  if (listener_) listener_->key(k, held);
}

void InputFeed::mouseButton(int b, bool held) {
  input_.setMouseButton(b, held);
  if (listener_) listener_->mouseButton(b, held);
}

// The sticks read from -1 to 1; the pointer moves at most the screen's size in
// a frame (0.1 per pixel), so no value a script or device sends can fling the hero.
constexpr float kPointerPerPixel = 0.1f;

// On a screen 1920 wide, Mouse X is limited to 192 either way, so 500 becomes 192; a stick axis
// given 3 becomes 1. The listener gets the limited value, the same one the game saw.
void InputFeed::axis(std::string_view name, float v) {
  float limit = 1;
  if (name == "Mouse X") limit = static_cast<float>(touch_.screenWidth()) * kPointerPerPixel;
  if (name == "Mouse Y") limit = static_cast<float>(touch_.screenHeight()) * kPointerPerPixel;
  v = std::clamp(v, -limit, limit);
  touch_.setAxis(name, v);
  // The look axes go to the input state as well as the touch layer; other axes go to the touch
  // layer alone.
  if (name == "Mouse X" || name == "Mouse Y") input_.setPointerAxis(name, v);
  if (listener_) listener_->axis(name, v);
}

void InputFeed::button(std::string_view name, bool held) {
  touch_.setButton(name, held);
  if (listener_) listener_->button(name, held);
}

// Reported through its own listener call, so a press stays distinct from a button being held or
// let go.
void InputFeed::pressButton(std::string_view name) {
  touch_.pressButton(name);
  if (listener_) listener_->buttonPress(name);
}

void InputFeed::touchDown(long long id, glm::vec2 p) {
  touch_.touchDown(id, p);
  if (listener_) listener_->touch(InputListener::Touch::Down, id, p);
}

void InputFeed::touchMove(long long id, glm::vec2 p) {
  touch_.touchMove(id, p);
  if (listener_) listener_->touch(InputListener::Touch::Move, id, p);
}

void InputFeed::touchUp(long long id, glm::vec2 p) {
  touch_.touchUp(id, p);
  if (listener_) listener_->touch(InputListener::Touch::Up, id, p);
}

void InputFeed::pointerMove(float x, float y) {
  UiPointer* ui = UiPointer::current();
  if (!ui) return;
  ui->move(x, y);
  if (listener_) listener_->pointer(InputListener::Pointer::Move, x, y);
}

void InputFeed::pointerDown(float x, float y) {
  UiPointer* ui = UiPointer::current();
  if (!ui) return;
  ui->down(x, y);
  if (listener_) listener_->pointer(InputListener::Pointer::Down, x, y);
}

void InputFeed::pointerUp(float x, float y) {
  UiPointer* ui = UiPointer::current();
  if (!ui) return;
  ui->up(x, y);
  if (listener_) listener_->pointer(InputListener::Pointer::Up, x, y);
}

void InputFeed::pointerLeave() {
  UiPointer* ui = UiPointer::current();
  if (!ui) return;
  ui->leave();
  // Leaving has no position; the zeros only fill the arguments.
  if (listener_) listener_->pointer(InputListener::Pointer::Leave, 0, 0);
}

// App::setFocus ignores a repeat of the current state, but the listener is told of it all the
// same.
void InputFeed::focus(bool gained) {
  app_.setFocus(gained);
  if (listener_) listener_->focus(gained);
}

void InputFeed::background(bool away) {
  app_.setBackground(away);
  if (listener_) listener_->background(away);
}

void InputFeed::network(bool on) {
  app_.setNetwork(on);
  if (listener_) listener_->network(on);
}

}  // namespace ht
