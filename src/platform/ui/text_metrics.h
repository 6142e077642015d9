#pragma once
// How a text is broken into lines and how much room it takes: shared by the
// drawing pass and the checks that every label fits its box.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ht {

// Bad bytes read as U+FFFD, so a broken text still shows where it broke.
std::vector<char32_t> decodeUtf8(const std::string& s);

struct TextLine {
  std::size_t from, to;  // code points [from, to)
  float width;
};

// Breaks where the text has line breaks, and at the last space before a line
// would pass boxWidth (a word longer than the box stays whole).
std::vector<TextLine> wrapLines(const std::vector<char32_t>& text, float boxWidth,
                                const std::function<float(char32_t)>& advance);

// The interface's two fonts read from the content folder, measured without drawing.
class TextMeasure {
 public:
  // Null when a font cannot be read.
  static std::unique_ptr<TextMeasure> load(const std::string& contentDir, std::string& err);
  ~TextMeasure();

  struct Extent {
    float width = 0;   // the widest line
    float height = 0;  // all lines, from the first ascent to the last descent
    int lines = 0;
  };
  // The text at px pixels a line, wrapped to boxWidth.
  Extent measure(const std::string& text, int px, bool bold, float boxWidth) const;

 private:
  struct Fonts;
  explicit TextMeasure(std::unique_ptr<Fonts> f);
  std::unique_ptr<Fonts> fonts_;
};

}  // namespace ht
