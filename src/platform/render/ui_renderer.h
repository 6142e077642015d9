#pragma once
// Draws every shown canvas over the world: images (colour, sprite, fill),
// texts from a glyph atlas, and buttons' hover / pressed / disabled looks.
// Everything of a frame goes out in as few draws as sprites allow.
#include <memory>
#include <string>

#include "platform/ui/text_metrics.h"

namespace ht {

class Engine;
class UiPointer;
class Text;
struct UiElement;

// The size and lines a text is drawn with: the interface's scale times the
// player's text size (an on-screen control's label also grows with the
// controls), or the largest size below that which fits its box, so a larger
// setting enlarges what has room and never spills out of a button. Down to
// half the asked size: past that a box is simply too small, and shows it.
TextMeasure::Fit fitText(const TextMeasure& fonts, const UiElement& el, const Text& t, float uiScale);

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
