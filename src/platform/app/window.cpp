#include "platform/app/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/app/app.h"
#include "platform/app/input_feed.h"
#include "platform/app/leak_check.h"
#include "platform/input/player_settings.h"
#include "platform/gl/gl.h"
#include "platform/touch/touch.h"
#include "platform/ui/pointer.h"

namespace ht {

namespace {

// Pixels of pointer motion to axis units, as desktop games commonly scale "Mouse X".
constexpr float kPointerScale = 0.1f;
// The mouse standing in for a finger on a desktop.
constexpr long long kMouseFinger = 0;

Key offset(Key base, int n) { return static_cast<Key>(static_cast<int>(base) + n); }

struct Attempt {
  bool gles;
  int major, minor;
};

// Adaptive sync where the driver has it, else plain vsync; a driver with neither just runs free.
void setSwapInterval(bool on) {
  if (on && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  if (!on) SDL_GL_SetSwapInterval(0);
}

}  // namespace

Key keyFromSdl(SDL_Keycode code) {
  // SDL's letter codes are the lowercase ASCII values, so 'd' gives 100 - 97 = 3 and lands three
  // past Key::A. This needs the letters, and likewise the digits from Alpha0, to stand in Key in
  // order and without gaps.
  if (code >= SDLK_a && code <= SDLK_z) return offset(Key::A, code - SDLK_a);
  if (code >= SDLK_0 && code <= SDLK_9) return offset(Key::Alpha0, code - SDLK_0);
  switch (code) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_LSHIFT: return Key::LeftShift;
    case SDLK_RSHIFT: return Key::RightShift;
    case SDLK_LCTRL: return Key::LeftControl;
    case SDLK_RCTRL: return Key::RightControl;
    case SDLK_LALT: return Key::LeftAlt;
    case SDLK_ESCAPE: return Key::Escape;
    // The phone's back key arrives as AC Back; the game reads it as Escape.
    case SDLK_AC_BACK: return Key::Escape;
    case SDLK_RETURN: return Key::Return;
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_UP: return Key::UpArrow;
    case SDLK_DOWN: return Key::DownArrow;
    case SDLK_LEFT: return Key::LeftArrow;
    case SDLK_RIGHT: return Key::RightArrow;
    default: return Key::None;
  }
}

Key keyFromScancode(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return offset(Key::A, code - SDL_SCANCODE_A);
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return offset(Key::Alpha1, code - SDL_SCANCODE_1);
  switch (code) {
    case SDL_SCANCODE_0: return Key::Alpha0;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_AC_BACK: return Key::Escape;
    case SDL_SCANCODE_RETURN: return Key::Return;
    case SDL_SCANCODE_KP_ENTER: return Key::Return;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_UP: return Key::UpArrow;
    case SDL_SCANCODE_DOWN: return Key::DownArrow;
    case SDL_SCANCODE_LEFT: return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT: return Key::RightArrow;
    default: return Key::None;
  }
}

void KeyboardSticks::set(Key k, bool held) {
  // Both keys of a direction write the same flag, so the latest event of either decides it.
  // Opposite directions have their own flags: A and D held together give 1 - 1 = 0, and letting go
  // of A brings the axis to 1.
  switch (k) {
    case Key::W: case Key::UpArrow: up = held; break;
    case Key::S: case Key::DownArrow: down = held; break;
    case Key::A: case Key::LeftArrow: left = held; break;
    case Key::D: case Key::RightArrow: right = held; break;
    default: break;
  }
}

std::unique_ptr<GameWindow> GameWindow::open(const WindowOptions& o, std::string& err) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    err = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<GameWindow> w(new GameWindow());
  // SDL falls back on its offscreen driver when there is no display; a game
  // nobody can see is only wanted when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && std::string(driver) == "offscreen" && !(asked && std::string(asked) == "offscreen")) {
    err = "cannot open a window: no display could be reached (DISPLAY, WAYLAND_DISPLAY); SDL_VIDEODRIVER=offscreen draws without one";
    return nullptr;
  }
  const Attempt core{false, 3, 3}, es{true, 3, 0};
  const Attempt attempts[2] = {o.gles ? es : core, o.gles ? core : es};
  std::string reasons;
  for (const Attempt& a : attempts) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* win = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                       o.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    const char* kind = a.gles ? "OpenGL ES 3.0" : "OpenGL 3.3 core";
    if (!win) {
      reasons += std::string(reasons.empty() ? "" : "; ") + kind + ": " + SDL_GetError();
      continue;
    }
    glDriversLoaded();
    SDL_GLContext ctx = SDL_GL_CreateContext(win);
    if (!ctx) {
      reasons += std::string(reasons.empty() ? "" : "; ") + kind + ": " + SDL_GetError();
      SDL_DestroyWindow(win);
      continue;
    }
    w->window_ = win;
    w->context_ = ctx;
    w->gles_ = a.gles;
    std::string glErr;
    if (!gl::load(glErr)) {
      reasons += std::string(reasons.empty() ? "" : "; ") + kind + ": " + glErr;
      SDL_GL_DeleteContext(ctx);
      SDL_DestroyWindow(win);
      w->window_ = nullptr;
      w->context_ = nullptr;
      continue;
    }
    const auto* version = reinterpret_cast<const char*>(gl::glGetString(GL_VERSION));
    w->contextText_ = std::string(kind) + " (" + (version ? version : "unknown version") + ")";
    break;
  }
  if (!w->window_) {
    err = "cannot open a window with an OpenGL context: " + reasons;
    return nullptr;  // the destructor closes the video subsystem again
  }
  setSwapInterval(o.vsync);
  w->gamepads_.open();
  return w;
}

float GameWindow::pixelsPerPoint() const {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &pw, &ph);
  return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
}

// Takes things down in reverse order: the context before its window, the subsystem last. The null
// checks let it run on an object that open gave up on halfway.
GameWindow::~GameWindow() {
  if (captured_) SDL_SetRelativeMouseMode(SDL_FALSE);
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void GameWindow::drawableSize(int& w, int& h) const { SDL_GL_GetDrawableSize(window_, &w, &h); }

void GameWindow::size(int& w, int& h) const { SDL_GetWindowSize(window_, &w, &h); }

void GameWindow::setSize(int w, int h) { SDL_SetWindowSize(window_, w, h); }

void GameWindow::swap() { SDL_GL_SwapWindow(window_); }

glm::vec2 GameWindow::toDrawable(int x, int y) const {
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // A window without area would mean dividing by zero, so the coordinates pass unscaled.
  // Otherwise, with a window 1280 wide and a drawable 2560 wide, x = 100 becomes 100 * 2560 / 1280
  // = 200.
  if (ww <= 0 || wh <= 0) return {static_cast<float>(x), static_cast<float>(y)};
  return {static_cast<float>(x) * static_cast<float>(dw) / static_cast<float>(ww),
          static_cast<float>(y) * static_cast<float>(dh) / static_cast<float>(wh)};
}

bool GameWindow::pumpEvents(InputFeed& feed) {
  TouchControls& touch = feed.touch();
  bool open = true;
  float dx = 0, dy = 0;
  bool moved = false;
  int winW = 0, winH = 0;
  SDL_GetWindowSize(window_, &winW, &winH);
  touch.setScreen(winW, winH);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP)
      feed.padButton(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
    if (e.type == SDL_CONTROLLERAXISMOTION) feed.padAxis(e.caxis.axis, std::max(-1.0f, e.caxis.value / 32767.0f));
    if (gamepads_.handle(e, feed.input(), touch, UiPointer::current(), playing_)) continue;
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat) break;
        const bool down = e.type == SDL_KEYDOWN;
        // F11 and Alt+Enter switch fullscreen, as desktop games do.
        if (down && (e.key.keysym.scancode == SDL_SCANCODE_F11 ||
                     (e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)))) {
          PlayerSettings::get().cycle("fullscreen");
          break;
        }
        // By place on the keyboard; an event without one (a synthetic key) by its name.
        const Key k = e.key.keysym.scancode != SDL_SCANCODE_UNKNOWN ? keyFromScancode(e.key.keysym.scancode)
                                                                    : keyFromSdl(e.key.keysym.sym);
        if (k == Key::None) break;
        if (down) touch.noteKeysInUse(true);
        feed.key(k, down);
        // What the device key works in the game, after the player's own key choices.
        const Key action = feed.input().actionFor(k);
        if (action == Key::Escape && down) released_ = true;
        if (action == Key::Space) feed.button("Jump", down);
        const KeyboardSticks before = sticks_;
        sticks_.set(action, down);
        if (before.horizontal() != sticks_.horizontal()) feed.axis("Horizontal", sticks_.horizontal());
        if (before.vertical() != sticks_.vertical()) feed.axis("Vertical", sticks_.vertical());
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Fingers come normalised to the window; the mouse is finger 0, so SDL's ids move up one.
        const glm::vec2 p{e.tfinger.x * static_cast<float>(winW), e.tfinger.y * static_cast<float>(winH)};
        const long long id = static_cast<long long>(e.tfinger.fingerId) + 1;
        if (e.type == SDL_FINGERDOWN) {
          touch.noteKeysInUse(false);
          feed.touchDown(id, p);
        }
        else if (e.type == SDL_FINGERMOTION)
          feed.touchMove(id, p);
        else
          feed.touchUp(id, p);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;  // a finger, already seen as one
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        const glm::vec2 at{static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
        // A free pointer pressing an on-screen control works it as a finger would.
        if (e.button.button == SDL_BUTTON_LEFT && down && !captured_ && touch.controlAt(at)) {
          feed.touchDown(kMouseFinger, at);
          break;
        }
        if (e.button.button == SDL_BUTTON_LEFT && !down && touch.fingerDown(kMouseFinger)) {
          feed.touchUp(kMouseFinger, at);
          break;
        }
        const int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                      : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
        if (b >= 0) feed.mouseButton(b, down);
        // The interface sees the free pointer only: a captured one points nowhere.
        UiPointer* ui = UiPointer::current();
        if (ui && !captured_ && b == 0) {
          const glm::vec2 p = toDrawable(e.button.x, e.button.y);
          if (down) feed.pointerDown(p.x, p.y);
          else feed.pointerUp(p.x, p.y);
        }
        // A click in the window takes the pointer back, unless it lands on a button.
        if (down && !(ui && !captured_ && ui->hovered())) released_ = false;
        break;
      }
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        if (touch.fingerDown(kMouseFinger))
          feed.touchMove(kMouseFinger, {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
        else if (captured_) {
          dx += static_cast<float>(e.motion.xrel);
          dy += static_cast<float>(e.motion.yrel);
          moved = true;
        } else if (UiPointer::current()) {
          const glm::vec2 p = toDrawable(e.motion.x, e.motion.y);
          feed.pointerMove(p.x, p.y);
        }
        break;
      // A phone's own life: the app is sent away and brought back.
      case SDL_APP_WILLENTERBACKGROUND:
        feed.background(true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        feed.background(false);
        break;
      case SDL_WINDOWEVENT:
        // On a desktop the window minimized is the app sent away, and restored
        // brought back; a click into another window only takes the focus.
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !feed.app().inBackground()) {
          minimized_ = true;
          feed.background(true);
        }
        if (minimized_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) &&
            (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
             e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_EXPOSED)) {
          minimized_ = false;
          feed.background(false);
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) feed.focus(false);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && !feed.app().inBackground()) feed.focus(true);
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        break;
      default:
        break;
    }
  }
  // Motion is per frame: a still pointer reads 0 once, then the axes are left
  // alone, so a script's axis values stand in a windowed run.
  if (moved || movedLastFrame_) {
    const PlayerSettings::Look gain = PlayerSettings::get().look(false);
    const float k = kPointerScale * gain.sensitivity;
    feed.axis("Mouse X", dx * k);
    feed.axis("Mouse Y", -dy * k * gain.ySign);  // up is positive
  }
  movedLastFrame_ = moved;
  gamepads_.frame(feed.input(), touch);
  return open;
}

void GameWindow::applySettings() {
  const PlayerSettings& s = PlayerSettings::get();
  const int fs = s.value("fullscreen"), vs = s.value("vsync");
  if (fs != fullscreen_) {
    if (SDL_SetWindowFullscreen(window_, fs ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0 && fullscreen_ >= 0)
      std::fprintf(stderr, "herotrials: cannot switch fullscreen: %s\n", SDL_GetError());
    fullscreen_ = fs;
  }
  if (vs != vsync_) {
    setSwapInterval(vs != 0);
    vsync_ = vs;
  }
}

void GameWindow::updatePointerCapture(bool wanted, InputFeed& feed) {
  playing_ = wanted;
  if (!wanted) released_ = false;  // the next level captures again
  const bool want = wanted && !released_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS);
  if (want == captured_) return;
  // Some drivers (offscreen, a remote desktop) cannot capture; then the pointer just stays free.
  if (SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE) == 0) captured_ = want;
  else captured_ = false;
  if (captured_)
    feed.pointerLeave();
}

}  // namespace ht
