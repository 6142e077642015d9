#pragma once
// Gamepads through SDL's game controller API, plugged in and out at any time.
// A pad plays as the on-screen controls do (so everything it does reaches the
// game through the touch layer's axes, buttons and keys, the same inputs a
// recording sees): the left stick moves, the right stick looks, the face
// buttons jump, attack, climb and fly, the shoulders and triggers take the
// next weapon, sprint, aim and draw, the d-pad starts the four special
// attacks, and Start or Back is the back key. Where no level plays (menus, a
// paused level) the d-pad moves a focus between the buttons on screen, A
// presses the focused one and B is the back key.
#include <SDL.h>

#include <map>

namespace ht {

class InputState;
class TouchControls;
class UiPointer;

class Gamepads {
 public:
  // Opens the game controller subsystem; the pads already plugged in arrive
  // as events. False (no pads) when SDL cannot give it.
  bool open();
  ~Gamepads();

  // One SDL event. True when it was a gamepad's. `playing`: a level runs (its
  // on-screen controls are up and time moves), so the d-pad attacks.
  bool handle(const SDL_Event& e, InputState& in, TouchControls& touch, UiPointer* ui, bool playing);
  // Once a frame after the events: the right stick's look for this frame.
  void frame(InputState& in, TouchControls& touch);
  int count() const { return static_cast<int>(pads_.size()); }

  // Stick positions below this share of full deflection read as rest.
  static constexpr float kDeadZone = 0.2f;
  // Look axes for a full right stick in one frame, as a brisk mouse move gives.
  static constexpr float kLookPerFrame = 1.0f;

 private:
  void button(int b, bool down, InputState& in, TouchControls& touch, UiPointer* ui, bool playing);
  bool opened_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> pads_;
  float lx_ = 0, ly_ = 0, rx_ = 0, ry_ = 0;
  bool lookWasOn_ = false;
  bool aim_ = false, draw_ = false;
};

}  // namespace ht
