#pragma once
// The one way device input reaches the game: the window, the script player and
// the bot all feed it here, so a run's input can be recorded and played again.
#include <string_view>

#include <glm/glm.hpp>

#include "platform/input/input.h"

namespace ht {

class App;
class TouchControls;

// Hears every input fed in, in order (the recorder of replays).
class InputListener {
 public:
  virtual ~InputListener() = default;
  virtual void key(Key k, bool held) = 0;
  virtual void mouseButton(int button, bool held) = 0;
  virtual void axis(std::string_view name, float v) = 0;  // a touch axis ("Mouse X/Y" also the pointer's)
  virtual void button(std::string_view name, bool held) = 0;
  virtual void buttonPress(std::string_view name) = 0;
  enum class Touch { Down, Move, Up };
  virtual void touch(Touch what, long long id, glm::vec2 p) = 0;
  enum class Pointer { Move, Down, Up, Leave };
  virtual void pointer(Pointer what, float x, float y) = 0;
  virtual void focus(bool gained) = 0;
  virtual void background(bool away) = 0;
  virtual void network(bool on) = 0;
  // A gamepad's raw button (SDL_GameControllerButton) or stick (SDL_GameControllerAxis, -1..1).
  virtual void padButton(int button, bool held) = 0;
  virtual void padAxis(int axis, float v) = 0;
};

class InputFeed {
 public:
  InputFeed(InputState& input, TouchControls& touch, App& app) : input_(input), touch_(touch), app_(app) {}

  void setListener(InputListener* l) { listener_ = l; }

  void key(Key k, bool held);
  void mouseButton(int button, bool held);
  // Sets the touch axis; "Mouse X" and "Mouse Y" are the pointer axes as well.
  void axis(std::string_view name, float v);
  void button(std::string_view name, bool held);
  void pressButton(std::string_view name);
  void touchDown(long long id, glm::vec2 p);
  void touchMove(long long id, glm::vec2 p);
  void touchUp(long long id, glm::vec2 p);
  // The interface's pointer (UiPointer::current); nothing when the run has none.
  void pointerMove(float x, float y);
  void pointerDown(float x, float y);
  void pointerUp(float x, float y);
  void pointerLeave();
  void focus(bool gained);
  // The app sent away (a phone's home button, a desktop window minimized) and brought back.
  void background(bool away);
  void network(bool on);
  // Only heard: a pad's own effects come from the Gamepads that handle its events.
  void padButton(int button, bool held) {
    if (listener_) listener_->padButton(button, held);
  }
  void padAxis(int axis, float v) {
    if (listener_) listener_->padAxis(axis, v);
  }

  InputState& input() { return input_; }
  TouchControls& touch() { return touch_; }
  App& app() { return app_; }

 private:
  InputState& input_;
  TouchControls& touch_;
  App& app_;
  InputListener* listener_ = nullptr;
};

}  // namespace ht
