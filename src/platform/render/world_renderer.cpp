#include "platform/render/world_renderer.h"

#include <stb_image_write.h>

#include "platform/render/gl.h"

namespace ht {

namespace {

// Clears to the sky until the scene renderer lands.
class ClearRenderer : public WorldRenderer {
 public:
  void draw(Engine&, int width, int height) override {
    gl::glViewport(0, 0, width, height);
    gl::glClearColor(0.45f, 0.62f, 0.85f, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  RenderStats lastFrame() const override { return {}; }
};

}  // namespace

std::unique_ptr<WorldRenderer> WorldRenderer::create(bool, std::string& err) {
  if (!gl::loaded()) {
    err = "no OpenGL context";
    return nullptr;
  }
  return std::make_unique<ClearRenderer>();
}

std::vector<std::uint8_t> readFramePixels(int width, int height) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
  if (!gl::loaded() || width <= 0 || height <= 0) return px;
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // GL's rows run bottom up.
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(px.begin() + y * row, px.begin() + (y + 1) * row, px.begin() + (height - 1 - y) * row);
  return px;
}

bool writePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height,
              std::string& err) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
    err = "no picture to write";
    return false;
  }
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
    err = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace ht
