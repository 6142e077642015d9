/*
 * Turns the laid-out interface into one vertex list per frame and draws it over the default
 * framebuffer. A frame first walks the elements in layout order, adding triangles for images,
 * rings, focus frames and glyphs, and loading sprites or rasterising glyphs on first use. Drawing
 * starts after that walk, once the changed atlas rows are uploaded. Batches are consecutive slices
 * of the vertex list, split where the sprite changes, so later elements still cover earlier ones.
 * Atlas and sprites persist between frames, and an atlas that ran full is emptied when the next
 * draw begins.
 */
#include "platform/render/ui_renderer.h"
#include "platform/ui/text_metrics.h"

#include "platform/render/font_file.h"

#include <stb_image.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/input/player_settings.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/gl/gl.h"
#include "platform/render/shaders.h"
#include "platform/touch/touch.h"
#include "platform/ui/layout.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui.h"

namespace ht {

namespace {

// Positions arrive in pixels from the top left, and y is flipped for clip space: on a 1920 by 1080
// screen, (480, 270) becomes (-0.5, 0.5).
constexpr const char* kUiVertex = R"(
precision highp float;
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aKind;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out float vKind;
void main() {
  vUv = aUv;
  vColor = aColor;
  vKind = aKind;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// Kind 0: flat colour; 1: sprite times colour; 2: a glyph's coverage.
constexpr const char* kUiFragment = R"(
precision highp float;
uniform sampler2D uSprite;
uniform sampler2D uFont;
in vec2 vUv;
in vec4 vColor;
in float vKind;
out vec4 fragColor;
void main() {
  vec4 c = vColor;
  if (vKind > 1.5) c.a *= texture(uFont, vUv).r;
  else if (vKind > 0.5) c *= texture(uSprite, vUv);
  fragColor = c;
}
)";

// Nine packed floats, 36 bytes. init() sets the attributes at float offsets 0, 2, 4 and 8, so a
// field added or moved here must be matched there and in kUiVertex.
struct Vertex {
  float x, y, u, v;
  float r, g, b, a;
  float kind;
};

constexpr int kAtlasSize = 1024;

// A glyph without ink, such as a space, has w and h of 0 and takes no atlas room, yet its advance
// still moves the pen.
struct Glyph {
  int x = 0, y = 0, w = 0, h = 0;  // in the atlas
  int xoff = 0, yoff = 0;          // from the pen on the baseline
  float advance = 0;
};

// What a text is drawn at: the player's text size, and on the control rig the controls' size on top.
float sizeFactor(float textSize, float touchSize, bool control) { return textSize * (control ? touchSize : 1.0f); }

// Rounds the wanted size to whole pixels and sets half of it, rounded up, as the floor: font size
// 20 at scale 1.5 and factor 1 asks for 30 and goes no lower than 15.
TextMeasure::Fit fitCodes(const TextMeasure& fonts, const std::vector<char32_t>& cps, const UiRect& box, const Text& t,
                          float uiScale, float size) {
  const int px = static_cast<int>(std::lround(t.fontSize * uiScale * size));
  return fonts.fit(cps, px, (px + 1) / 2, t.bold, box.w, box.h);
}

bool readFile(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !out.empty();
}

class GlUiRenderer final : public UiRenderer {
 public:
  // Skips names that were never created, so it also works after init() returned early. The GL
  // context must still be current. white_ has no line of its own because it is registered in
  // sprites_ and goes with the loop.
  ~GlUiRenderer() override {
    for (auto& [_, t] : sprites_)
      if (t) gl::glDeleteTextures(1, &t);
    if (atlasTex_) gl::glDeleteTextures(1, &atlasTex_);
    if (vbo_) gl::glDeleteBuffers(1, &vbo_);
    if (vao_) gl::glDeleteVertexArrays(1, &vao_);
    if (program_) gl::glDeleteProgram(program_);
  }

  bool init(bool gles, const std::string& contentDir, std::string& err) {
    contentDir_ = contentDir;
    std::vector<unsigned char> bytes[2];
    // Regular face first, bold second. The loop stops at the first bad one, since the measure is
    // built from both.
    for (int i = 0; i < 2 && fontsOk_; ++i) {
      const std::string path = fontPath(contentDir, i == 1);
      if (!readFile(path, bytes[i]) || !render::fontProblem(bytes[i]).empty()) {
        // The run goes on (a broken content folder is the loader's to report); only texts are missing.
        Log::get().error("cannot read the font ", path, "; texts are not drawn");
        fontsOk_ = false;
      }
    }
    if (fontsOk_) {
      std::string why;
      fonts_ = TextMeasure::fromBytes(std::move(bytes[0]), std::move(bytes[1]), why);
      if (!fonts_) {
        Log::get().error(why, " in ", contentDir, "/fonts; texts are not drawn");
        fontsOk_ = false;
      }
    }
    program_ = render::buildProgram(gles, "interface", kUiVertex, kUiFragment, err);
    if (!program_) return false;
    uScreen_ = gl::glGetUniformLocation(program_, "uScreen");
    // glUniform1i writes to the program in use, hence this call first. The units stay with the
    // program, so draw() just binds sprites on unit 0 and the atlas on unit 1.
    gl::glUseProgram(program_);
    gl::glUniform1i(gl::glGetUniformLocation(program_, "uSprite"), 0);
    gl::glUniform1i(gl::glGetUniformLocation(program_, "uFont"), 1);

    gl::glGenVertexArrays(1, &vao_);
    gl::glGenBuffers(1, &vbo_);
    gl::glBindVertexArray(vao_);
    // glVertexAttribPointer records the buffer bound at the time of the call, so vbo_ has to be
    // bound before the pointers are set. draw() refills the same buffer, which keeps the recorded
    // layout valid.
    gl::glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    auto at = [](std::size_t floats) { return reinterpret_cast<const void*>(floats * sizeof(float)); };
    gl::glEnableVertexAttribArray(0);
    gl::glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, at(0));
    gl::glEnableVertexAttribArray(1);
    gl::glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(2));
    gl::glEnableVertexAttribArray(2);
    gl::glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, at(4));
    gl::glEnableVertexAttribArray(3);
    gl::glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, at(8));
    gl::glBindVertexArray(0);

    atlas_.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
    gl::glGenTextures(1, &atlasTex_);
    gl::glBindTexture(GL_TEXTURE_2D, atlasTex_);
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, atlas_.data());
    setSampling();
    // A white texel for flat quads, so a sprite-less batch samples something defined.
    gl::glGenTextures(1, &white_);
    gl::glBindTexture(GL_TEXTURE_2D, white_);
    const unsigned char px[4] = {255, 255, 255, 255};
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    setSampling();
    sprites_[""] = white_;
    return true;
  }

  // Builds the whole frame on the CPU before issuing draws. With nothing to show it returns
  // without touching the framebuffer, and atlas rows still waiting stay marked for a later frame.
  void draw(const Engine& engine, int width, int height, const UiPointer* pointer) override {
    draws_ = 0;
    if (width <= 0 || height <= 0) return;
    // This has to come before the first quad: vertices carry atlas coordinates, so a reset in
    // mid-frame would leave earlier letters pointing at other glyphs.
    if (atlasFull_) resetAtlas();
    verts_.clear();
    batches_.clear();
    const float scale = uiScale(width, height);
    const Button* hovered = pointer ? pointer->hovered() : nullptr;
    const Button* pressed = pointer ? pointer->pressed() : nullptr;

    const PlayerSettings& ps = PlayerSettings::get();
    const float touchOpacity = ps.fraction("touchOpacity"), textSize = ps.fraction("textSize"),
                touchSize = ps.fraction("touchSize");
    const bool keysInUse = TouchControls::current().keysInUse();
    for (const UiElement& el : layoutUi(engine, width, height)) {
      const GameObject& o = *el.object;
      // The on-screen controls: as see-through as the player likes, and out of
      // sight while keys or a gamepad play.
      if (el.control && keysInUse) continue;
      const float alpha = el.control ? touchOpacity : 1.0f;
      if (const Image* img = o.GetComponent<Image>(); img && img->enabled()) {
        glm::vec4 c = img->color;
        const Button* b = o.GetComponent<Button>();
        if (b) c = tinted(c, *b, hovered, pressed);
        c.w *= alpha;
        addImage(el.rect, *img, c);
        // Without the null test, an image that has no Button would match when nothing is focused.
        if (b && b == UiPointer::focused()) addOutline(el.rect);
      }
      if (const Text* t = o.GetComponent<Text>(); fontsOk_ && t && t->enabled() && !t->text.empty()) {
        glm::vec4 c = t->color;
        // Labels of a button that cannot be pressed fade with it.
        if (const Button* b = o.GetComponentInParent<Button>(); b && !b->clickable()) c.w *= 0.5f;
        c.w *= alpha;
        const std::vector<char32_t> cps = decodeUtf8(t->text);
        addText(el.rect, *t, cps, c,
                fitCodes(*fonts_, cps, el.rect, *t, scale, sizeFactor(textSize, touchSize, el.control)));
      }
    }
    if (verts_.empty()) return;

    // glyph() writes to atlas_ alone, so the changed rows must go up before the draw calls. They
    // go at full width because source rows lie kAtlasSize bytes apart: a glyph at y 40 and 18 high
    // sends rows 40 to 57.
    if (dirtyTop_ < dirtyBottom_) {
      gl::glBindTexture(GL_TEXTURE_2D, atlasTex_);
      gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, dirtyTop_, kAtlasSize, dirtyBottom_ - dirtyTop_, GL_RED,
                          GL_UNSIGNED_BYTE, atlas_.data() + static_cast<std::size_t>(dirtyTop_) * kAtlasSize);
      dirtyTop_ = kAtlasSize;
      dirtyBottom_ = 0;
    }

    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::glViewport(0, 0, width, height);
    gl::glDisable(GL_DEPTH_TEST);
    gl::glDepthMask(GL_FALSE);
    gl::glDisable(GL_CULL_FACE);
    gl::glDisable(GL_SCISSOR_TEST);
    gl::glEnable(GL_BLEND);
    // Colour blends by alpha while the target's alpha gathers coverage: 0.5 over 0.5 gives 0.5 +
    // 0.5 x 0.5 = 0.75, where the colour factors would give 0.5.
    gl::glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::glUseProgram(program_);
    const float screen[2] = {static_cast<float>(width), static_cast<float>(height)};
    gl::glUniform2fv(uScreen_, 1, screen);
    gl::glBindVertexArray(vao_);
    gl::glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl::glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(Vertex)), verts_.data(),
                     GL_STREAM_DRAW);
    gl::glActiveTexture(GL_TEXTURE1);
    gl::glBindTexture(GL_TEXTURE_2D, atlasTex_);
    gl::glActiveTexture(GL_TEXTURE0);
    for (const Batch& b : batches_) {
      gl::glBindTexture(GL_TEXTURE_2D, b.sprite ? b.sprite : white_);
      gl::glDrawArrays(GL_TRIANGLES, b.first, b.count);
      ++draws_;
    }
    gl::glBindVertexArray(0);
    gl::glDisable(GL_BLEND);
    // glClear honours the depth mask, so with writes left off a later depth clear would do
    // nothing.
    gl::glDepthMask(GL_TRUE);
    gl::glEnable(GL_DEPTH_TEST);
  }

  int lastDraws() const override { return draws_; }

 private:
  struct Batch {
    GLuint sprite = 0;  // 0: none needed yet
    GLint first = 0;
    GLsizei count = 0;
  };

  static void setSampling() {
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  // Hovered a little lighter, held down darker, not pressable greyed out.
  static glm::vec4 tinted(glm::vec4 c, const Button& b, const Button* hovered, const Button* pressed) {
    if (!b.clickable()) return glm::vec4(glm::mix(glm::vec3(c), glm::vec3(0.5f), 0.6f), c.w * 0.7f);
    // A held button is hovered too, so this test precedes the hover one. When the pointer has slid
    // off while holding, neither matches and the plain colour shows.
    if (&b == pressed && &b == hovered) return glm::vec4(glm::vec3(c) * 0.72f, c.w);
    if (&b == hovered) return glm::vec4(glm::min(glm::vec3(c) * 1.15f + 0.04f, glm::vec3(1)), c.w);
    return c;
  }

  // Loads a picture on first use and keeps the result by name, failure included: a stored 0 stops
  // a missing file from being read and logged again every frame, and addImage then draws flat
  // colour.
  GLuint sprite(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second;
    const std::string path = contentDir_ + "/ui/" + name + ".png";
    int w = 0, h = 0, n = 0;
    // The 4 makes stb_image deliver RGBA whatever the file holds, matching the upload format. Rows
    // come top first, which fits v = 0 at the top of a quad.
    unsigned char* px = stbi_load(path.c_str(), &w, &h, &n, 4);
    GLuint tex = 0;
    if (!px) {
      // Once per name: the image still shows in its colour.
      Log::get().error("cannot read the sprite ", path, ": ", stbi_failure_reason());
    } else {
      gl::glGenTextures(1, &tex);
      gl::glBindTexture(GL_TEXTURE_2D, tex);
      gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
      setSampling();
      stbi_image_free(px);
    }
    sprites_[name] = tex;
    return tex;
  }

  // Flat colour and glyphs never sample the sprite, so they join whatever batch is open.
  void batchFor(GLuint tex) {
    // Flat, sprite A, glyph, sprite B, sprite A makes three batches: the first three share one, B
    // opens the second, and A opens a third because joining the first would put it beneath B. The
    // start is the current vertex count, so this runs before vertices are added.
    if (batches_.empty() || (tex && batches_.back().sprite && batches_.back().sprite != tex))
      batches_.push_back({tex, static_cast<GLint>(verts_.size()), 0});
    // A batch opened by flat quads takes on the first sprite that joins it; a 0 must not erase one
    // already set.
    if (tex) batches_.back().sprite = tex;
  }

  void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, glm::vec4 c, float kind,
            GLuint tex) {
    batchFor(tex);
    const Vertex a{x0, y0, u0, v0, c.x, c.y, c.z, c.w, kind}, b{x1, y0, u1, v0, c.x, c.y, c.z, c.w, kind},
        d{x1, y1, u1, v1, c.x, c.y, c.z, c.w, kind}, e{x0, y1, u0, v1, c.x, c.y, c.z, c.w, kind};
    verts_.insert(verts_.end(), {a, b, d, a, d, e});
    batches_.back().count += 6;
  }

  void addImage(const UiRect& r, const Image& img, glm::vec4 c) {
    if (c.w <= 0 || r.w <= 0 || r.h <= 0) return;
    const float fill = std::clamp(img.fillAmount, 0.0f, 1.0f);
    if (fill <= 0) return;
    if (img.fillMethod == 1) return addRing(r, fill, std::clamp(img.ringWidth, 0.01f, 0.5f), c);
    // Fills grow from the left edge, the picture uncovered rather than squeezed.
    const GLuint tex = img.sprite.empty() ? 0 : sprite(img.sprite);
    // Width and u shrink together: a box 200 wide at fill 0.25 gives a quad 50 wide showing the
    // picture's left quarter.
    quad(r.x, r.y, r.x + r.w * fill, r.y + r.h, 0, 0, fill, 1, c, tex ? 1.0f : 0.0f, tex);
  }

  // The button a gamepad's d-pad has picked: a bright frame around it.
  void addOutline(const UiRect& r) {
    const float t = std::max(2.0f, std::round(r.h * 0.06f));
    const glm::vec4 c(1.0f, 0.85f, 0.2f, 1.0f);
    // The top and bottom bars include the corners, so the side bars need just the box's height.
    // All four lie outside the box.
    quad(r.x - t, r.y - t, r.x + r.w + t, r.y, 0, 0, 1, 1, c, 0.0f, 0);
    quad(r.x - t, r.y + r.h, r.x + r.w + t, r.y + r.h + t, 0, 0, 1, 1, c, 0.0f, 0);
    quad(r.x - t, r.y, r.x, r.y + r.h, 0, 0, 1, 1, c, 0.0f, 0);
    quad(r.x + r.w, r.y, r.x + r.w + t, r.y + r.h, 0, 0, 1, 1, c, 0.0f, 0);
  }

  // A flat ring in the box, filled clockwise from the top for `fill` of a turn.
  void addRing(const UiRect& r, float fill, float width, glm::vec4 c) {
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    // The ring's width is a share of the box's shorter side: at 100 pixels and 0.2 the radii are
    // 50 and 30, a band of 20. At 0.5 the inner radius is 0 and the ring becomes a solid disc.
    const float outer = std::min(r.w, r.h) / 2, inner = outer * (1 - 2 * width);
    // A full turn has 48 slices and a quarter 12, which keeps a slice within 7.5 degrees.
    const int steps = std::max(1, static_cast<int>(std::ceil(48 * fill)));
    batchFor(0);
    auto at = [&](float a, float rad) {
      return Vertex{cx + rad * std::sin(a), cy - rad * std::cos(a), 0, 0, c.x, c.y, c.z, c.w, 0.0f};
    };
    for (int i = 0; i < steps; ++i) {
      const float a0 = 6.2831853f * fill * static_cast<float>(i) / steps;
      const float a1 = 6.2831853f * fill * static_cast<float>(i + 1) / steps;
      const Vertex p = at(a0, outer), q = at(a1, outer), s = at(a1, inner), t = at(a0, inner);
      verts_.insert(verts_.end(), {p, q, s, p, s, t});
      batches_.back().count += 6;
    }
  }

  // Finds a glyph or rasterises it onto the atlas's current shelf; null means there was no room.
  // The pointer leads into glyphs_, whose entries stay put as the map grows, and holds until
  // resetAtlas().
  const Glyph* glyph(int font, int px, char32_t cp) {
    // Font in the top byte, size in the next 24 bits, code point in the low 32: bold "A" at 20
    // pixels is 0x0100001400000041. The limit of 512 in addText keeps the size inside its field.
    const std::uint64_t key = (static_cast<std::uint64_t>(font) << 56) | (static_cast<std::uint64_t>(px) << 32) | cp;
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
    const stbtt_fontinfo& info = fonts_->face(font == 1);
    const float s = stbtt_ScaleForPixelHeight(&info, static_cast<float>(px));
    Glyph g;
    g.advance = fonts_->advance(cp, px, font == 1);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&info, static_cast<int>(cp), s, s, &x0, &y0, &x1, &y1);
    g.w = x1 - x0;
    g.h = y1 - y0;
    g.xoff = x0;
    g.yoff = y0;
    if (g.w > 0 && g.h > 0) {
      // Glyphs stand in rows with an empty texel between them, so linear filtering does not pick
      // up a neighbour. At x 1000 a glyph 30 wide would need 1031 texels, so it starts a new shelf
      // below the tallest glyph of the last.
      if (shelfX_ + g.w + 1 > kAtlasSize) {
        shelfX_ = 1;
        shelfY_ += shelfH_ + 1;
        shelfH_ = 0;
      }
      if (g.w + 2 > kAtlasSize || shelfY_ + g.h + 1 > kAtlasSize) {
        atlasFull_ = true;  // starts afresh next frame; this glyph is left out now
        return nullptr;
      }
      g.x = shelfX_;
      g.y = shelfY_;
      stbtt_MakeCodepointBitmap(&info, atlas_.data() + static_cast<std::size_t>(g.y) * kAtlasSize + g.x, g.w, g.h,
                                kAtlasSize, s, s, static_cast<int>(cp));
      shelfX_ += g.w + 1;
      shelfH_ = std::max(shelfH_, g.h);
      dirtyTop_ = std::min(dirtyTop_, g.y);
      dirtyBottom_ = std::max(dirtyBottom_, g.y + g.h);
    }
    return &(glyphs_[key] = g);
  }

  void resetAtlas() {
    glyphs_.clear();
    std::fill(atlas_.begin(), atlas_.end(), 0);
    shelfX_ = shelfY_ = 1;
    shelfH_ = 0;
    // Marks the whole atlas as changed, so the cleared texels reach the texture too and old
    // letters do not linger in the new gaps.
    dirtyTop_ = 0;
    dirtyBottom_ = kAtlasSize;
    atlasFull_ = false;
  }

  void addText(const UiRect& r, const Text& t, const std::vector<char32_t>& cps, glm::vec4 c,
               const TextMeasure::Fit& fit) {
    const int px = fit.px;
    if (px <= 0 || px > 512 || c.w <= 0) return;
    const int font = t.bold ? 1 : 0;
    const TextMeasure::Lines v = fonts_->lines(px, t.bold);
    const float lineH = v.height;
    const std::vector<TextLine>& lines = fit.lines;

    // Centres the block and steps down to the first baseline: box top 100, height 40, block height
    // 24 and ascent 18 give 100 + 8 + 18 = 126.
    const float baseline = std::round(r.y + (r.h - fit.extent.height) * 0.5f + v.ascent);
    // A soft dark copy just below keeps light letters readable over a bright sky.
    const float drop = t.shadow ? std::max(1.0f, std::round(static_cast<float>(px) / 18.0f)) : 0.0f;
    const glm::vec4 shade(0, 0, 0, c.w * 0.45f);
    // Pass 0 lays down the shadows of all lines and pass 1 the letters, so no shadow falls on a
    // neighbouring letter. Without a shadow the loop starts at pass 1.
    for (int pass = t.shadow ? 0 : 1; pass < 2; ++pass) {
      const float off = pass == 0 ? drop : 0.0f;
      const glm::vec4 col = pass == 0 ? shade : c;
      float lineTop = baseline;
      for (const TextLine& l : lines) {
        float x = t.alignment == TextAlign::Left    ? r.x
                  : t.alignment == TextAlign::Right ? r.x + r.w - l.width
                                                    : r.x + (r.w - l.width) * 0.5f;
        for (std::size_t i = l.from; i < l.to; ++i) {
          const Glyph* g = glyph(font, px, cps[i]);
          if (!g) continue;
          if (g->w > 0 && g->h > 0) {
            // The pen keeps its fraction and just the drawn position is rounded, so errors do not
            // add up along a line and an atlas texel covers exactly one screen pixel.
            const float x0 = std::round(x) + static_cast<float>(g->xoff) + off;
            const float y0 = lineTop + static_cast<float>(g->yoff) + off;
            const float inv = 1.0f / kAtlasSize;
            quad(x0, y0, x0 + static_cast<float>(g->w), y0 + static_cast<float>(g->h), static_cast<float>(g->x) * inv,
                 static_cast<float>(g->y) * inv, static_cast<float>(g->x + g->w) * inv,
                 static_cast<float>(g->y + g->h) * inv, col, 2.0f, 0);
          }
          x += g->advance;
        }
        lineTop += std::round(lineH);
      }
    }
  }

  std::string contentDir_;
  std::unique_ptr<TextMeasure> fonts_;
  bool fontsOk_ = true;
  GLuint program_ = 0, vao_ = 0, vbo_ = 0, atlasTex_ = 0, white_ = 0;
  GLint uScreen_ = -1;
  std::vector<unsigned char> atlas_;
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  // Where the next glyph goes, and the tallest height on this shelf so far. Starting at 1 leaves
  // an empty border.
  int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
  // Rows of atlas_ the texture does not have yet, bottom excluded. A top at or below the bottom,
  // as here, means none.
  int dirtyTop_ = kAtlasSize, dirtyBottom_ = 0;
  bool atlasFull_ = false;
  std::unordered_map<std::string, GLuint> sprites_;
  std::vector<Vertex> verts_;
  std::vector<Batch> batches_;
  int draws_ = 0;
};

}  // namespace

// Uses the same settings and fitCodes as draw(), so a caller that passes the scale draw() works
// with gets the very size and lines shown on screen.
TextMeasure::Fit fitText(const TextMeasure& fonts, const UiElement& el, const Text& t, float uiScale) {
  const PlayerSettings& ps = PlayerSettings::get();
  return fitCodes(fonts, decodeUtf8(t.text), el.rect, t, uiScale,
                  sizeFactor(ps.fraction("textSize"), ps.fraction("touchSize"), el.control));
}

std::unique_ptr<UiRenderer> UiRenderer::create(bool gles, const std::string& contentDir, std::string& err) {
  auto r = std::make_unique<GlUiRenderer>();
  if (!r->init(gles, contentDir, err)) return nullptr;
  return r;
}

}  // namespace ht
