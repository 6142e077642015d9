/*
 * Turns SDL controller events into touch-layer axes, buttons, keys and mouse buttons, or into
 * focus moves when no level plays. handle() takes one event at a time: it opens and closes pads,
 * keeps the last stick and trigger values, and passes button events to button(). The right stick
 * is only stored there; frame() has to run after the frame's events to turn it into look axes. The
 * stick and trigger values are one set shared by the connected pads, not kept per pad.
 */
#include "platform/app/gamepad.h"

#include <cmath>

#include "platform/input/player_settings.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/touch/touch.h"
#include "platform/ui/pointer.h"

namespace ht {

namespace {

// Raw -32768 divides to slightly below -1, so the size is capped at 1 before rescaling. With a
// dead zone of 0.2, a deflection of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5.
float axisValue(Sint16 raw) {
  const float v = static_cast<float>(raw) / 32767.0f;
  const float a = std::fabs(v);
  if (a < Gamepads::kDeadZone) return 0;
  // From the dead zone's edge to full deflection, so a small push is a small move.
  const float out = (std::fmin(a, 1.0f) - Gamepads::kDeadZone) / (1.0f - Gamepads::kDeadZone);
  return v < 0 ? -out : out;
}

// What a button does while a level plays: a named button, a key or a mouse button.
struct Play {
  // Compared with SDL's button number. In the fields below, nullptr, Key::None and -1 mean that
  // the row does not use that kind of input; mouse button 0 is a real one.
  int button;
  const char* named;
  Key key;
  int mouse;
};
constexpr Play kPlay[] = {
    {SDL_CONTROLLER_BUTTON_A, "Jump", Key::None, -1},
    {SDL_CONTROLLER_BUTTON_X, nullptr, Key::None, 0},
    {SDL_CONTROLLER_BUTTON_Y, nullptr, Key::E, -1},
    {SDL_CONTROLLER_BUTTON_B, nullptr, Key::Z, -1},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, nullptr, Key::Q, -1},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, nullptr, Key::LeftShift, -1},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, nullptr, Key::G, -1},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, nullptr, Key::P, -1},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, nullptr, Key::L, -1},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, nullptr, Key::H, -1},
};

}  // namespace

bool Gamepads::open() {
  // Repeated calls must not initialise the subsystem again, because the destructor quits it only
  // once.
  if (opened_) return true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    Log::get().error("no gamepads: ", SDL_GetError());
    return false;
  }
  opened_ = true;
  return true;
}

Gamepads::~Gamepads() {
  // Pads are closed while the subsystem that owns them is still running.
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
  if (opened_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::handle(const SDL_Event& e, InputState& in, TouchControls& touch, UiPointer* ui, bool playing) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
      if (!pad) {
        Log::get().error("cannot open gamepad ", e.cdevice.which, ": ", SDL_GetError());
        return true;
      }
      // An added event carries a device index, while a removed event carries the instance id, so
      // the map is keyed by the instance id.
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
      // SDL counts opens of the same pad, so closing here drops only the extra one and the stored
      // pointer stays valid.
      if (pads_.count(id)) {
        SDL_GameControllerClose(pad);  // the same pad announced twice
        return true;
      }
      pads_[id] = pad;
      const char* name = SDL_GameControllerName(pad);
      Log::get().trace("gamepad added ", name ? name : "gamepad");
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = pads_.find(e.cdevice.which);
      if (it == pads_.end()) return true;
      SDL_GameControllerClose(it->second);
      pads_.erase(it);
      Log::get().trace("gamepad removed");
      // Nothing stays held by a pad that is gone.
      if (lx_ != 0 || ly_ != 0) {
        touch.setAxis("Horizontal", 0);
        touch.setAxis("Vertical", 0);
      }
      lx_ = ly_ = rx_ = ry_ = 0;
      // Sent as releases, which skip the menu branch of button() and reach the table whatever is
      // on screen.
      for (const Play& p : kPlay) button(p.button, false, in, touch, ui, true);
      if (aim_) touch.setVirtualMouseButton(1, false);
      if (draw_) touch.setVirtualKey(Key::C, false);
      aim_ = draw_ = false;
      // Start and Back are not in kPlay, so the Escape they may hold is let go here.
      in.setKey(Key::Escape, false);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      touch.noteKeysInUse(true);
      button(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN, in, touch, ui, playing);
      return true;
    case SDL_CONTROLLERAXISMOTION: {
      touch.noteKeysInUse(true);
      const float v = axisValue(e.caxis.value);
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
          // Written only on a change: a stick jittering inside the dead zone keeps reading 0 and
          // does not overwrite an axis set by something else.
          if (v != lx_) touch.setAxis("Horizontal", v);
          lx_ = v;
          break;
        case SDL_CONTROLLER_AXIS_LEFTY:
          if (v != ly_) touch.setAxis("Vertical", -v);  // pushed away from the player is forward
          ly_ = v;
          break;
        case SDL_CONTROLLER_AXIS_RIGHTX: rx_ = v; break;
        case SDL_CONTROLLER_AXIS_RIGHTY: ry_ = v; break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
          // The threshold applies after the dead zone is taken out, so the trigger counts as held
          // beyond 0.2 + 0.5 * 0.8 = 0.6 of its travel. Only a crossing is passed on.
          if ((v > 0.5f) != aim_) touch.setVirtualMouseButton(1, v > 0.5f);
          aim_ = v > 0.5f;
          break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
          if ((v > 0.5f) != draw_) touch.setVirtualKey(Key::C, v > 0.5f);
          draw_ = v > 0.5f;
          break;
        default: break;
      }
      return true;
    }
    default:
      return false;
  }
}

// Start and Back act as Escape in both modes. Otherwise a press goes to the menu focus or to kPlay
// depending on `playing`, while a release goes to kPlay in either mode.
void Gamepads::button(int b, bool down, InputState& in, TouchControls& touch, UiPointer* ui, bool playing) {
  if (b == SDL_CONTROLLER_BUTTON_START || b == SDL_CONTROLLER_BUTTON_BACK) {
    in.setKey(Key::Escape, down);
    return;
  }
  if (!playing && down) {
    // The menus: the d-pad picks a button, A presses it, B goes back.
    switch (b) {
      case SDL_CONTROLLER_BUTTON_DPAD_UP: if (ui) ui->focusMove(0, -1); return;
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN: if (ui) ui->focusMove(0, 1); return;
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT: if (ui) ui->focusMove(-1, 0); return;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: if (ui) ui->focusMove(1, 0); return;
      case SDL_CONTROLLER_BUTTON_A: if (ui) ui->focusPress(); return;
      case SDL_CONTROLLER_BUTTON_B: in.setKey(Key::Escape, true); return;
      default: break;
    }
  }
  // B may have gone down in a menu as Escape and come up after play resumed, so its release clears
  // Escape as well as its key in kPlay.
  if (!down && b == SDL_CONTROLLER_BUTTON_B) in.setKey(Key::Escape, false);
  for (const Play& p : kPlay) {
    if (p.button != b) continue;
    // A release always lets go, so a button held into a menu is not stuck down.
    if (!playing && down) return;
    if (p.named) touch.setButton(p.named, down);
    if (p.key != Key::None) touch.setVirtualKey(p.key, down);
    if (p.mouse >= 0) touch.setVirtualMouseButton(p.mouse, down);
  }
}

void Gamepads::frame(InputState& in, TouchControls& touch) {
  const bool look = rx_ != 0 || ry_ != 0;
  // After the stick returns to rest one more frame goes through and writes zeros, which stops the
  // look. Later frames write nothing, leaving the axes to other devices.
  if (!look && !lookWasOn_) return;
  const PlayerSettings::Look gain = PlayerSettings::get().look(false);
  // With sensitivity 2, a stick value of 0.5 gives a look of 0.5 * 1 * 2 = 1.
  const float k = kLookPerFrame * gain.sensitivity;
  const float x = rx_ * k;
  const float y = -ry_ * k * gain.ySign;  // up is positive
  in.setPointerAxis("Mouse X", x);
  in.setPointerAxis("Mouse Y", y);
  touch.setAxis("Mouse X", x);
  touch.setAxis("Mouse Y", y);
  lookWasOn_ = look;
}

}  // namespace ht
