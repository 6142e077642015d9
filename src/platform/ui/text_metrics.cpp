/*
 * Measures text with stb_truetype and breaks it into lines. UTF-8 is decoded to code points,
 * wrapLines splits them using a caller's advance function, and setAt joins that with the font's
 * vertical metrics into a Fit. measure asks for one size, while fit tries several and keeps the
 * largest that stays in the box. Lines refer to the decoded code points by index, so they only
 * make sense beside the same vector.
 */
#include "platform/ui/text_metrics.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace ht {

std::vector<char32_t> decodeUtf8(const std::string& s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of continuation bytes, or -1 for a byte that
    // cannot start a character. For C3 A9, n is 1 and cp starts as 3; the next byte adds 0x29,
    // giving 0xE9.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t cp = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    // The sign is tested first, so -1 is never cast to a huge size; the sum then keeps the loop
    // from reading past the end.
    bool ok = n >= 0 && i + static_cast<std::size_t>(n) < s.size();
    for (int k = 1; ok && k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c >> 6) != 2) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Skip one byte only, so a valid character right after a broken one is still read.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(n) + 1;
  }
  return out;
}

std::vector<TextLine> wrapLines(const std::vector<char32_t>& cps, float boxWidth,
                                const std::function<float(char32_t)>& advance) {
  std::vector<TextLine> lines;
  std::size_t start = 0;
  // The test includes the end, so an empty text gives one empty line, and so does whatever follows
  // a final line break.
  while (start <= cps.size()) {
    float w = 0;
    std::size_t i = start, lastSpace = SIZE_MAX;
    float widthAtSpace = 0;
    for (; i < cps.size() && cps[i] != U'\n'; ++i) {
      const float a = advance(cps[i]);
      if (cps[i] == U' ') {
        lastSpace = i;
        widthAtSpace = w;
      }
      // With advances of 10 and a box of 35, "ab cd" stops at c (30 + 10 > 35) and yields [0, 2)
      // with width 20; the next line starts at 3, past the space. A space itself never forces a
      // break, so trailing spaces may run over the edge.
      if (w + a > boxWidth && lastSpace != SIZE_MAX && cps[i] != U' ') break;
      w += a;
    }
    if (i < cps.size() && cps[i] != U'\n') {
      lines.push_back({start, lastSpace, widthAtSpace});
      start = lastSpace + 1;
    } else {
      lines.push_back({start, i, w});
      start = i + 1;
    }
  }
  return lines;
}

// Index 0 is regular, 1 is bold. stb keeps pointers into the font bytes instead of copying them,
// so data must live unchanged as long as info is used.
struct TextMeasure::Fonts {
  std::vector<unsigned char> data[2];
  stbtt_fontinfo info[2]{};
  int ascent[2]{}, descent[2]{}, lineGap[2]{};
};

TextMeasure::TextMeasure(std::unique_ptr<Fonts> f) : fonts_(std::move(f)) {}
TextMeasure::~TextMeasure() = default;

std::string fontPath(const std::string& contentDir, bool bold) {
  return contentDir + (bold ? "/fonts/DejaVuSans-Bold.ttf" : "/fonts/DejaVuSans.ttf");
}

std::unique_ptr<TextMeasure> TextMeasure::load(const std::string& contentDir, std::string& err) {
  std::vector<unsigned char> bytes[2];
  for (int i = 0; i < 2; ++i) {
    std::ifstream in(fontPath(contentDir, i == 1), std::ios::binary);
    // A file that cannot be opened leaves the vector empty, which fromBytes reports as an error.
    bytes[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto m = fromBytes(std::move(bytes[0]), std::move(bytes[1]), err);
  if (!m) err += " (" + contentDir + "/fonts)";
  return m;
}

std::unique_ptr<TextMeasure> TextMeasure::fromBytes(std::vector<unsigned char> regular, std::vector<unsigned char> bold,
                                                    std::string& err) {
  auto f = std::make_unique<Fonts>();
  f->data[0] = std::move(regular);
  f->data[1] = std::move(bold);
  for (int i = 0; i < 2; ++i) {
    const std::vector<unsigned char>& d = f->data[i];
    if (d.empty() || !stbtt_InitFont(&f->info[i], d.data(), stbtt_GetFontOffsetForIndex(d.data(), 0))) {
      err = std::string("cannot read the ") + (i ? "bold" : "regular") + " font";
      return nullptr;
    }
    stbtt_GetFontVMetrics(&f->info[i], &f->ascent[i], &f->descent[i], &f->lineGap[i]);
  }
  return std::unique_ptr<TextMeasure>(new TextMeasure(std::move(f)));
}

const stbtt_fontinfo& TextMeasure::face(bool bold) const { return fonts_->info[bold ? 1 : 0]; }

TextMeasure::Lines TextMeasure::lines(int px, bool bold) const {
  const int k = bold ? 1 : 0;
  // The scale makes ascent minus descent equal px; descent is normally negative, so subtracting it
  // adds to the height.
  const float s = stbtt_ScaleForPixelHeight(&fonts_->info[k], static_cast<float>(px));
  return {static_cast<float>(fonts_->ascent[k]) * s,
          static_cast<float>(fonts_->ascent[k] - fonts_->descent[k] + fonts_->lineGap[k]) * s,
          static_cast<float>(fonts_->lineGap[k]) * s};
}

float TextMeasure::advance(char32_t cp, int px, bool bold) const {
  const stbtt_fontinfo& info = face(bold);
  int adv = 0, lsb = 0;
  stbtt_GetCodepointHMetrics(&info, static_cast<int>(cp), &adv, &lsb);
  return static_cast<float>(adv) * stbtt_ScaleForPixelHeight(&info, static_cast<float>(px));
}

namespace {

TextMeasure::Fit setAt(const TextMeasure& m, const std::vector<char32_t>& text, int px, bool bold, float boxW) {
  const stbtt_fontinfo& info = m.face(bold);
  const float s = stbtt_ScaleForPixelHeight(&info, static_cast<float>(px));
  TextMeasure::Fit f;
  f.px = px;
  f.lines = wrapLines(text, boxW, [&](char32_t cp) {
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&info, static_cast<int>(cp), &adv, &lsb);
    return static_cast<float>(adv) * s;
  });
  f.extent.lines = static_cast<int>(f.lines.size());
  for (const TextLine& l : f.lines) f.extent.width = std::max(f.extent.width, l.width);
  const TextMeasure::Lines v = m.lines(px, bold);
  // The gap counts between lines but not after the last: at 20 px with a gap of 2, three lines
  // take 3 * 22 - 2 = 64.
  f.extent.height = v.height * static_cast<float>(f.lines.size()) - v.gap;
  return f;
}

}  // namespace

TextMeasure::Extent TextMeasure::measure(const std::string& text, int px, bool bold, float boxWidth) const {
  return setAt(*this, decodeUtf8(text), px, bold, boxWidth).extent;
}

TextMeasure::Fit TextMeasure::fit(const std::vector<char32_t>& text, int px, int smallest, bool bold, float boxW,
                                  float boxH) const {
  constexpr float kSpare = 0.5f;
  auto fits = [&](const Fit& f) { return f.extent.width <= boxW + kSpare && f.extent.height <= boxH + kSpare; };
  // Keeps the floor between 1 and px; a px of 0 or less returns after the first try.
  smallest = std::max(1, std::min(smallest, px));
  Fit best = setAt(*this, text, px, bold, boxW);
  if (fits(best) || px <= smallest) return best;
  // Smaller letters never need more lines, so the sizes that fit lie below the ones that do not.
  best = setAt(*this, text, smallest, bold, boxW);
  int lo = smallest, hi = px;  // lo is the best known (fitting, or the floor); hi does not fit
  // With a floor of 10, px 20 and 13 the largest that fits, the tries are 15, 12, 13 and 14,
  // ending with lo at 13.
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    Fit f = setAt(*this, text, mid, bold, boxW);
    if (fits(f)) {
      lo = mid;
      best = std::move(f);
    } else {
      hi = mid;
    }
  }
  return best;
}

}  // namespace ht
