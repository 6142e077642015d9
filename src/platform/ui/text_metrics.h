#pragma once
// How a text is broken into lines and how much room it takes: shared by the
// drawing pass and the checks that every label fits its box.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct stbtt_fontinfo;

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

// Where the interface's font, regular or bold, lies in a content folder: the
// one file both the measuring and the drawing read.
std::string fontPath(const std::string& contentDir, bool bold);

// The interface's two fonts: how much room a text takes, and the faces the
// renderer draws with, so what is measured is what is drawn.
class TextMeasure {
 public:
  // Null when a font cannot be read.
  static std::unique_ptr<TextMeasure> load(const std::string& contentDir, std::string& err);
  // From the fonts' bytes, regular and bold (a caller that distrusts the files
  // checks them first); null when stb cannot read one.
  static std::unique_ptr<TextMeasure> fromBytes(std::vector<unsigned char> regular, std::vector<unsigned char> bold,
                                                std::string& err);
  ~TextMeasure();

  struct Extent {
    float width = 0;   // the widest line
    float height = 0;  // all lines, from the first ascent to the last descent
    int lines = 0;
  };
  // The text at px pixels a line, wrapped to boxWidth.
  Extent measure(const std::string& text, int px, bool bold, float boxWidth) const;

  // Vertical metrics at px pixels a line.
  struct Lines {
    float ascent = 0;  // from a line's top to its baseline
    float height = 0;  // from one baseline to the next
    float gap = 0;     // the part of that between one line's descent and the next one's ascent
  };
  Lines lines(int px, bool bold) const;
  float advance(char32_t cp, int px, bool bold) const;

  // A text set in a box: at px, or at the largest size below it at which its
  // lines fit the box (half a pixel spare for the layout's rounding), but
  // never under smallest, where it stays when nothing fits.
  struct Fit {
    int px = 0;
    std::vector<TextLine> lines;
    Extent extent;
  };
  Fit fit(const std::vector<char32_t>& text, int px, int smallest, bool bold, float boxW, float boxH) const;

  const stbtt_fontinfo& face(bool bold) const;

 private:
  struct Fonts;
  explicit TextMeasure(std::unique_ptr<Fonts> f);
  std::unique_ptr<Fonts> fonts_;
};

}  // namespace ht
