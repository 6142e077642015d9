#pragma once
// A screenshot or stored picture read back as RGBA, for tests that look at what was drawn.
#include <stb_image.h>

#include <cstddef>
#include <memory>
#include <string>

namespace ht::test {

struct Image {
  int w = 0, h = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> px{nullptr, stbi_image_free};
  // The four channels of the pixel at x, y from the top left.
  const unsigned char* at(int x, int y) const { return px.get() + (static_cast<std::size_t>(y) * w + x) * 4; }
};

// An empty px when the file is missing or unreadable.
inline Image load(const std::string& path) {
  Image im;
  int n = 0;
  im.px.reset(stbi_load(path.c_str(), &im.w, &im.h, &n, 4));
  return im;
}

}  // namespace ht::test
