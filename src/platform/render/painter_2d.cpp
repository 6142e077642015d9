/*
 * Draws flat shapes and text over a frame in one batch. Creation builds the shader program, the
 * vertex buffer and a font atlas; after that, begin empties the vertex list, the shape and text
 * calls append triangles in pixels with y pointing down, and end uploads the list and draws it
 * with a single call. Flat shapes and glyphs share one shader, told apart by the sign of the
 * texture coordinate, so they can mix in the batch, and later calls cover earlier ones.
 */
#include "platform/render/painter_2d.h"

#include "platform/render/font_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

#include "platform/core/log.h"
#include "platform/render/shaders.h"

namespace ht::render {

namespace {

constexpr float kBakePx = 32;  // the atlas's glyph size; texts scale from it
constexpr int kAtlas = 512;
// The atlas covers the codes 32 to 126; text and textWidth show anything else as '?'.
constexpr int kFirstChar = 32, kCharCount = 95;

// Maps pixels to clip space and flips y: on an 800 by 600 screen, (200, 0) becomes (-0.5, 1), a
// point on the top edge.
constexpr const char* kVertex = R"(
layout(location = 0) in vec4 aPosUv;
layout(location = 1) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aPosUv.zw;
  vColor = aColor;
  gl_Position = vec4(aPosUv.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosUv.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// A negative u marks a flat shape and gives full coverage; otherwise the atlas's red channel
// scales the alpha.
constexpr const char* kFragment = R"(
precision mediump float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uFont;
out vec4 fragColor;
void main() {
  float a = vUv.x < 0.0 ? 1.0 : texture(uFont, vUv).r;
  fragColor = vec4(vColor.rgb, vColor.a * a);
}
)";

}  // namespace

std::unique_ptr<Painter2d> Painter2d::create(bool gles, const std::string& fontFile, std::string& err) {
  std::unique_ptr<Painter2d> p(new Painter2d());
  if (!p->init(gles, fontFile, err)) return nullptr;
  return p;
}

// The GL functions can be called only once loaded, so without them no name is deleted.
Painter2d::~Painter2d() {
  if (!gl::loaded()) return;
  if (font_) gl::glDeleteTextures(1, &font_);
  if (vbo_) gl::glDeleteBuffers(1, &vbo_);
  if (vao_) gl::glDeleteVertexArrays(1, &vao_);
  if (program_) gl::glDeleteProgram(program_);
}

bool Painter2d::init(bool gles, const std::string& fontFile, std::string& err) {
  program_ = buildProgram(gles, "2D overlay", kVertex, kFragment, err);
  if (!program_) return false;
  screenLoc_ = gl::glGetUniformLocation(program_, "uScreen");
  fontLoc_ = gl::glGetUniformLocation(program_, "uFont");
  gl::glGenVertexArrays(1, &vao_);
  gl::glGenBuffers(1, &vbo_);
  gl::glBindVertexArray(vao_);
  gl::glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  gl::glEnableVertexAttribArray(0);
  // The vertex array records these layouts together with the buffer bound now, so end only has to
  // bind the array again before drawing.
  gl::glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
  gl::glEnableVertexAttribArray(1);
  gl::glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<const void*>(4 * sizeof(float)));
  gl::glBindVertexArray(0);

  // A missing font costs the texts, not the run.
  std::ifstream in(fontFile, std::ios::binary);
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<unsigned char> atlas(static_cast<std::size_t>(kAtlas) * kAtlas, 0);
  glyphs_.assign(sizeof(stbtt_bakedchar) * kCharCount, 0);
  auto* baked = reinterpret_cast<stbtt_bakedchar*>(glyphs_.data());
  // The check must come before the bake, because stb does not test offsets itself. A bake result
  // of zero or less means that not all glyphs fitted, which counts as failure too. Clearing
  // glyphs_ is what makes textWidth and text do nothing afterwards; the blank atlas is still
  // uploaded, and flat shapes never show its contents.
  if (ttf.empty() || !fontProblem(ttf).empty() ||
      stbtt_BakeFontBitmap(ttf.data(), 0, kBakePx, atlas.data(), kAtlas, kAtlas, kFirstChar, kCharCount, baked) <= 0) {
    Log::get().error("cannot read the font ", fontFile, "; the minimap and adverts are drawn without texts");
    glyphs_.clear();
  } else {
    stbtt_fontinfo info;
    if (stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
      int a = 0, d = 0, gap = 0;
      stbtt_GetFontVMetrics(&info, &a, &d, &gap);
      // Scaled to a height of one pixel, ascent and descent become fractions of the text size,
      // with descent negative, so text can multiply them by any px.
      const float s = stbtt_ScaleForPixelHeight(&info, 1.0f);
      ascent_ = static_cast<float>(a) * s;
      descent_ = static_cast<float>(d) * s;
    }
  }
  gl::glGenTextures(1, &font_);
  gl::glBindTexture(GL_TEXTURE_2D, font_);
  // The atlas rows are single bytes without padding; the 4 set again after the upload is GL's
  // default.
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlas, kAtlas, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl::glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

// Drops whatever was queued, so it must come before the frame's shapes. The size feeds both the
// viewport and the shader's pixel mapping in end.
void Painter2d::begin(int width, int height) {
  width_ = width;
  height_ = height;
  verts_.clear();
}

void Painter2d::quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, glm::vec4 c) {
  const Vertex a{x0, y0, u0, v0, c.x, c.y, c.z, c.w}, b{x1, y0, u1, v0, c.x, c.y, c.z, c.w},
      d{x1, y1, u1, v1, c.x, c.y, c.z, c.w}, e{x0, y1, u0, v1, c.x, c.y, c.z, c.w};
  verts_.insert(verts_.end(), {a, b, d, a, d, e});
}

void Painter2d::rect(float x, float y, float w, float h, glm::vec4 color) {
  if (w <= 0 || h <= 0) return;
  quad(x, y, x + w, y + h, -1, -1, -1, -1, color);
}

// The side strips fit between the top and bottom ones, so a translucent colour is not blended
// twice at the corners. Clamping t keeps opposite strips apart: for w = 10, h = 4, t = 3 it
// becomes 2, the two horizontal strips fill the box, and the sides have height 0, which rect
// skips.
void Painter2d::outline(float x, float y, float w, float h, float t, glm::vec4 color) {
  t = std::min({t, w / 2, h / 2});
  rect(x, y, w, t, color);
  rect(x, y + h - t, w, t, color);
  rect(x, y + t, t, h - 2 * t, color);
  rect(x + w - t, y + t, t, h - 2 * t, color);
}

void Painter2d::triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec4 k) {
  verts_.push_back({a.x, a.y, -1, -1, k.x, k.y, k.z, k.w});
  verts_.push_back({b.x, b.y, -1, -1, k.x, k.y, k.z, k.w});
  verts_.push_back({c.x, c.y, -1, -1, k.x, k.y, k.z, k.w});
}

void Painter2d::disc(glm::vec2 centre, float radius, glm::vec4 color) {
  constexpr int kSides = 20;
  for (int i = 0; i < kSides; ++i) {
    // Each slice spans 18 degrees, and its end angle is computed just as the next one's start, so
    // neighbours share an edge without gaps.
    const float a0 = 6.2831853f * static_cast<float>(i) / kSides, a1 = 6.2831853f * static_cast<float>(i + 1) / kSides;
    triangle(centre, centre + radius * glm::vec2(std::cos(a0), std::sin(a0)),
             centre + radius * glm::vec2(std::cos(a1), std::sin(a1)), color);
  }
}

float Painter2d::textWidth(std::string_view s, float px) const {
  if (glyphs_.empty()) return 0;
  const auto* baked = reinterpret_cast<const stbtt_bakedchar*>(glyphs_.data());
  float w = 0;
  for (char ch : s) {
    const int i = static_cast<unsigned char>(ch) - kFirstChar;
    // Counts bytes, not characters, so a two-byte UTF-8 letter is as wide as two '?'. The fallback
    // must match the one in text, or aligned lines would shift.
    w += baked[(i >= 0 && i < kCharCount) ? i : '?' - kFirstChar].xadvance;
  }
  return w * px / kBakePx;
}

// The y given is the line's vertical centre. With ascent 0.8, descent -0.2 and px 20 the baseline
// falls at y + 6, so the line reaches from y - 10 to y + 10.
void Painter2d::text(std::string_view s, float x, float y, float px, glm::vec4 color, TextAlign align) {
  if (glyphs_.empty() || s.empty()) return;
  const auto* baked = reinterpret_cast<const stbtt_bakedchar*>(glyphs_.data());
  const float k = px / kBakePx;
  const float w = textWidth(s, px);
  float left = align == TextAlign::Left ? x : align == TextAlign::Center ? x - w / 2 : x - w;
  // The baseline that puts the line's ascent-to-descent box on y.
  const float baseline = y + (ascent_ + descent_) * px / 2;
  float pen = 0, dummy = 0;
  for (char ch : s) {
    int i = static_cast<unsigned char>(ch) - kFirstChar;
    if (i < 0 || i >= kCharCount) i = '?' - kFirstChar;
    stbtt_aligned_quad q;
    // Advances pen in atlas pixels, so the quad is still at 32 px size and is scaled by k only
    // when queued.
    stbtt_GetBakedQuad(baked, kAtlas, kAtlas, i, &pen, &dummy, &q, 1);
    quad(std::round(left) + q.x0 * k, baseline + q.y0 * k, std::round(left) + q.x1 * k, baseline + q.y1 * k, q.s0, q.t0,
         q.s1, q.t1, color);
  }
}

// Returns the number of draw calls made, 0 or 1. The list is cleared after drawing, so a second
// end without new shapes draws nothing.
int Painter2d::end() {
  if (verts_.empty() || width_ <= 0 || height_ <= 0) return 0;
  gl::glViewport(0, 0, width_, height_);
  // Depth and winding are ignored: the order of the calls alone decides what lies on top.
  gl::glDisable(GL_DEPTH_TEST);
  gl::glDisable(GL_CULL_FACE);
  gl::glDepthMask(GL_FALSE);
  gl::glEnable(GL_BLEND);
  // Alpha gets its own factors so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 0.5 =
  // 1, where the colour factors would give 0.75.
  gl::glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl::glUseProgram(program_);
  const float screen[2] = {static_cast<float>(width_), static_cast<float>(height_)};
  gl::glUniform2fv(screenLoc_, 1, screen);
  gl::glActiveTexture(GL_TEXTURE0);
  gl::glBindTexture(GL_TEXTURE_2D, font_);
  gl::glUniform1i(fontLoc_, 0);
  gl::glBindVertexArray(vao_);
  // The array buffer binding is not part of the vertex array's state, and the uploads below go to
  // whatever is bound here.
  gl::glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const std::size_t bytes = verts_.size() * sizeof(Vertex);
  // Growing to twice the need spares reallocations: a frame of 1000 bytes reserves 2000, and later
  // frames up to that size reuse the storage.
  if (bytes > capacity_) {
    capacity_ = bytes * 2;
    gl::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_), nullptr, GL_DYNAMIC_DRAW);
  }
  gl::glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts_.data());
  gl::glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts_.size()));
  gl::glBindVertexArray(0);
  // Blending and depth go back to fixed values, not to what was set before the call.
  gl::glDisable(GL_BLEND);
  gl::glDepthMask(GL_TRUE);
  gl::glEnable(GL_DEPTH_TEST);
  verts_.clear();
  return 1;
}

}  // namespace ht::render
