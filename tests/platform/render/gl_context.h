#pragma once
// A real GL context without a display: SDL's offscreen driver on Mesa.
#include "platform/app/leak_check.h"
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/register_platform.h"
#include "platform/gl/gl.h"
#include "platform/render/world_renderer.h"
#include "test_support.h"

namespace ht::test {

class OffscreenGl {
 public:
  // gles: an ES 3.0 context, else desktop 3.3 core.
  OffscreenGl(bool gles, int width, int height) : gles_(gles) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error_ = std::string("SDL video: ") + SDL_GetError();
      return;
    }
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
    glDriversLoaded();
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      error_ = std::string("GL context: ") + SDL_GetError();
      return;
    }
    SDL_GL_MakeCurrent(window_, context_);
    if (!gl::load(error_)) context_ = (SDL_GL_DeleteContext(context_), nullptr);
  }
  ~OffscreenGl() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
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

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A drawing test on a real context of its own size, once per profile (the
// parameter: true for ES 3.0, false for desktop 3.3 core), with the log
// captured and an engine made current. A fixture that adds a renderer makes
// it after SetUp and drops it before TearDown.
class GlTest : public ::testing::TestWithParam<bool> {
 protected:
  GlTest(int width, int height) : width_(width), height_(height) {}
  void SetUp() override {
    registerPlatformTypes();
    gl_ = std::make_unique<OffscreenGl>(GetParam(), width_, height_);
    ASSERT_TRUE(gl_->ok()) << gl_->error();
    engine_.makeCurrent();
  }
  void TearDown() override {
    gl_.reset();
  }

  // The frame just drawn; kept as a PNG under the test folder for a look when
  // a picture name is given.
  std::vector<std::uint8_t> readFrame(const std::string& picture = "") const {
    auto px = readFramePixels(width_, height_);
    if (!picture.empty()) {
      auto dir = std::filesystem::path(HT_TEST_TMP) / "render";
      std::filesystem::create_directories(dir);
      std::string err;
      EXPECT_TRUE(writePng((dir / (picture + (GetParam() ? "-es" : "-core") + ".png")).string(), px, width_,
                           height_, err))
          << err;
    }
    return px;
  }
  Rgb at(const std::vector<std::uint8_t>& px, int x, int y) const {
    const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2]};
  }

  std::unique_ptr<OffscreenGl> gl_;
  Engine engine_;
  LogCapture log_;

 private:
  int width_, height_;
};

}  // namespace ht::test
