/*
 * Opens a hidden SDL window with a GL context for tests and closes both again. The constructor
 * goes step by step and stops at the first failure, leaving its reason in error(), so callers
 * check ok() before making GL calls.
 */
#pragma once
// A real GL context without a display: SDL's offscreen driver on Mesa.
#include <cstdlib>
#include <string>

#include <SDL.h>

#include "platform/render/gl.h"

namespace ht::test {

class OffscreenGl {
 public:
  // gles: an ES 3.0 context, else desktop 3.3 core.
  OffscreenGl(bool gles, int width, int height) : gles_(gles) {
    // Must come before the video subsystem starts, as SDL picks its driver then; the 1 overrides a
    // value already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error_ = std::string("SDL video: ") + SDL_GetError();
      return;
    }
    // Attributes only affect windows and contexts created after them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
      error_ = std::string("SDL window: ") + SDL_GetError();
      return;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      error_ = std::string("GL context: ") + SDL_GetError();
      return;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // Dropping the context when the functions fail to load makes ok() false.
    if (!gl::load(error_)) context_ = (SDL_GL_DeleteContext(context_), nullptr);
  }
  // Also runs after a failed constructor, hence the null checks; the context goes before its
  // window.
  ~OffscreenGl() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // A copy would destroy the same handles twice.
  OffscreenGl(const OffscreenGl&) = delete;
  OffscreenGl& operator=(const OffscreenGl&) = delete;

  bool ok() const { return context_ != nullptr; }
  const std::string& error() const { return error_; }
  bool gles() const { return gles_; }

 private:
  bool gles_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::string error_;
};

}  // namespace ht::test
