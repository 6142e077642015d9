#pragma once
// Draws every shown canvas over the world: images (colour, sprite, fill),
// texts from a glyph atlas, and buttons' hover / pressed / disabled looks.
// Everything of a frame goes out in as few draws as sprites allow.
#include <memory>
#include <string>

namespace ht {

class Engine;
class UiPointer;

class UiRenderer {
 public:
  // Needs a current context with its entry points loaded. `contentDir` holds
  // fonts/ and ui/. Null, with the reason in `err`, when the shader does not
  // build; a font that cannot be read is logged and texts go undrawn.
  static std::unique_ptr<UiRenderer> create(bool gles, const std::string& contentDir, std::string& err);
  virtual ~UiRenderer() = default;

  // Over whatever the default framebuffer holds; `pointer` may be null.
  virtual void draw(const Engine& engine, int width, int height, const UiPointer* pointer) = 0;
  virtual int lastDraws() const = 0;
};

}  // namespace ht
