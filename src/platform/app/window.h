#pragma once
// The desktop game window: an SDL2 window with a GL context, and its events
// turned into the game's input, focus and quit. Built for a phone later: the
// context is GL 3.3 core or ES 3.0, and nothing outside the ES 3.0 subset is used.
#include <SDL.h>

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/app/gamepad.h"
#include "platform/input/input.h"

namespace ht {

class InputFeed;
class TouchControls;

struct WindowOptions {
  int width = 1280;
  int height = 720;
  bool gles = false;  // ask for ES 3.0 first (desktop core is tried first otherwise)
  bool vsync = true;
  std::string title = "Hero Trials";
};

// The key the game knows for an SDL key code; Key::None for any other.
Key keyFromSdl(SDL_Keycode code);
// The same by the key's place on the keyboard, whatever its layout prints on
// it: WASD stays under the left hand on an AZERTY keyboard.
Key keyFromScancode(SDL_Scancode code);

// Movement keys held on the keyboard, read as the touch layer's axes on a
// desktop: W/S or Up/Down for "Vertical", D/A or Right/Left for "Horizontal".
struct KeyboardSticks {
  bool up = false, down = false, left = false, right = false;
  void set(Key k, bool held);
  float horizontal() const { return static_cast<float>(right) - static_cast<float>(left); }
  float vertical() const { return static_cast<float>(up) - static_cast<float>(down); }
};

class GameWindow {
 public:
  // Null, with the reason in `err`, when no window or GL context can be had.
  static std::unique_ptr<GameWindow> open(const WindowOptions& o, std::string& err);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  bool gles() const { return gles_; }
  // "OpenGL 3.3 core" or "OpenGL ES 3.0", with the driver's own version text.
  const std::string& contextText() const { return contextText_; }

  // Drawable size in pixels (may differ from the window size on high-DPI screens).
  void drawableSize(int& w, int& h) const;
  // In window points, as touches and taps are measured.
  void size(int& w, int& h) const;
  void setSize(int w, int h);
  // Drawable pixels per window point (above 1 on a high-density desktop screen).
  float pixelsPerPoint() const;
  void swap();

  // Feeds every pending event in as input, touch axes and focus. Returns false
  // when the window was closed.
  bool pumpEvents(InputFeed& feed);

  // Pointer capture for looking around: while on, the pointer is hidden and
  // its motion is the "Mouse X" / "Mouse Y" axes. `wanted` is what the game's
  // state asks for; Escape lets go until the next click in the window.
  void updatePointerCapture(bool wanted, InputFeed& feed);
  bool pointerCaptured() const { return captured_; }

  // Follows the player's display settings: fullscreen and vsync.
  void applySettings();

 private:
  GameWindow() = default;
  // Window coordinates of an event to drawable pixels, the interface's units.
  glm::vec2 toDrawable(int x, int y) const;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  bool gles_ = false;
  std::string contextText_;
  bool captured_ = false;
  bool released_ = false;  // Escape let the pointer go
  bool movedLastFrame_ = false;
  bool sticksTouched_ = false;
  bool minimized_ = false;  // the app went to the background by a minimize
  int fullscreen_ = -1, vsync_ = -1;  // as last applied; -1 before the first time
  Gamepads gamepads_;
  bool playing_ = false;  // a level plays: what the pointer capture was last asked for
  KeyboardSticks sticks_;
};

}  // namespace ht
