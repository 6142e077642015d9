#pragma once
// Draws the active scene of an engine into the current GL context (desktop
// 3.3 core or ES 3.0), seen from the scene's camera.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ht {

class Engine;

struct RenderStats {
  int draws = 0;              // draw calls of the last frame, every pass
  std::int64_t triangles = 0; // triangles of the last frame, every pass
  int skinnedDraws = 0;       // draws of skinned models in the main pass (shadows draw them again)
  int jointUploads = 0;       // joint-matrix writes to the GPU, one per character
};

class WorldRenderer {
 public:
  // Needs a current context with its entry points loaded (gl::load). Null,
  // with the reason in `err`, when a shader does not build.
  static std::unique_ptr<WorldRenderer> create(bool gles, std::string& err);
  virtual ~WorldRenderer() = default;

  // One frame of the engine's scene into the default framebuffer.
  virtual void draw(Engine& engine, int width, int height) = 0;
  virtual RenderStats lastFrame() const = 0;
};

// The default framebuffer's pixels, RGBA8, top row first.
std::vector<std::uint8_t> readFramePixels(int width, int height);

// Writes RGBA8 pixels (top row first) as a PNG; false with the reason in `err`.
bool writePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height,
              std::string& err);

}  // namespace ht
