#include "platform/ui/text_metrics.h"

#include <stb_truetype.h>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace ht {

std::vector<char32_t> decodeUtf8(const std::string& s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t cp = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = n >= 0 && i + static_cast<std::size_t>(n) < s.size();
    for (int k = 1; ok && k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c >> 6) != 2) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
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

struct TextMeasure::Fonts {
  std::vector<unsigned char> data[2];
  stbtt_fontinfo info[2]{};
  int ascent[2]{}, descent[2]{}, lineGap[2]{};
};

TextMeasure::TextMeasure(std::unique_ptr<Fonts> f) : fonts_(std::move(f)) {}
TextMeasure::~TextMeasure() = default;

std::unique_ptr<TextMeasure> TextMeasure::load(const std::string& contentDir, std::string& err) {
  auto f = std::make_unique<Fonts>();
  const char* files[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
  for (int i = 0; i < 2; ++i) {
    const std::string path = contentDir + "/fonts/" + files[i];
    std::ifstream in(path, std::ios::binary);
    f->data[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (f->data[i].empty() ||
        !stbtt_InitFont(&f->info[i], f->data[i].data(), stbtt_GetFontOffsetForIndex(f->data[i].data(), 0))) {
      err = "cannot read the font " + path;
      return nullptr;
    }
    stbtt_GetFontVMetrics(&f->info[i], &f->ascent[i], &f->descent[i], &f->lineGap[i]);
  }
  return std::unique_ptr<TextMeasure>(new TextMeasure(std::move(f)));
}

TextMeasure::Extent TextMeasure::measure(const std::string& text, int px, bool bold, float boxWidth) const {
  const int k = bold ? 1 : 0;
  const stbtt_fontinfo& info = fonts_->info[k];
  const float s = stbtt_ScaleForPixelHeight(&info, static_cast<float>(px));
  const std::vector<TextLine> lines = wrapLines(decodeUtf8(text), boxWidth, [&](char32_t cp) {
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&info, static_cast<int>(cp), &adv, &lsb);
    return static_cast<float>(adv) * s;
  });
  Extent e;
  e.lines = static_cast<int>(lines.size());
  for (const TextLine& l : lines) e.width = std::max(e.width, l.width);
  const float lineH = static_cast<float>(fonts_->ascent[k] - fonts_->descent[k] + fonts_->lineGap[k]) * s;
  e.height = lineH * static_cast<float>(lines.size()) - static_cast<float>(fonts_->lineGap[k]) * s;
  return e;
}

}  // namespace ht
