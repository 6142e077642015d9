#pragma once
// A small 2D pass over the drawn world: flat rectangles, triangles, discs and
// one-line texts in one font, in window pixels with the origin at the
// top-left. Colours are as a colour picker shows them (sRGB), alpha blended.
// Everything asked for between begin and end goes out in one draw call.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/gl/gl.h"

namespace ht::render {

enum class TextAlign { Left, Center, Right };

class Painter2d {
 public:
  // Needs a current context with its entry points loaded. Null, with the
  // reason in `err`, when the shaders do not build. Without the font file
  // texts are left out (one error line), everything else is drawn.
  static std::unique_ptr<Painter2d> create(bool gles, const std::string& fontFile, std::string& err);
  ~Painter2d();
  Painter2d(const Painter2d&) = delete;
  Painter2d& operator=(const Painter2d&) = delete;

  void begin(int width, int height);
  void rect(float x, float y, float w, float h, glm::vec4 color);
  // A frame `t` pixels wide just inside the rectangle.
  void outline(float x, float y, float w, float h, float t, glm::vec4 color);
  void triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 color);
  void disc(glm::vec2 centre, float radius, glm::vec4 color);
  // `px` is the font's em height in pixels; (x, y) is the left end, middle or
  // right end of the line (as `align` says), y its vertical middle.
  void text(std::string_view s, float x, float y, float px, glm::vec4 color, TextAlign align = TextAlign::Center);
  float textWidth(std::string_view s, float px) const;
  // Draws what was asked for; returns the draw calls made (0 or 1).
  int end();

 private:
  Painter2d() = default;
  bool init(bool gles, const std::string& fontFile, std::string& err);
  struct Vertex {
    float x, y, u, v;  // u < 0: untextured
    float r, g, b, a;
  };
  void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, glm::vec4 c);

  GLuint program_ = 0, vao_ = 0, vbo_ = 0, font_ = 0;
  GLint screenLoc_ = -1, fontLoc_ = -1;
  std::vector<Vertex> verts_;
  std::vector<unsigned char> glyphs_;  // stbtt_bakedchar for ' '..'~'
  float ascent_ = 0.8f, descent_ = -0.2f;  // of a 1-pixel em
  int width_ = 0, height_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace ht::render
