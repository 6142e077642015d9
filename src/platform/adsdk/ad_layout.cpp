/*
 * Turns dp sizes and a window size into pixel rectangles for banners and the full-screen page.
 * Both layouts take their scale from dpScale and keep no state, so the same window size gives the
 * same rectangles, which AdSdk::tap relies on for hit tests.
 */
#include "platform/adsdk/ad_layout.h"

#include <algorithm>
#include <cmath>

namespace ht::ads {

float dpScale(int width, int height) {
  // The floor of 1 keeps the scale above zero for an empty or negative window.
  return static_cast<float>(std::max(std::min(width, height), 1)) / kPhoneWidthDp;
}

PixelRect bannerRect(AdSize size, AdPosition position, int width, int height) {
  const float W = static_cast<float>(std::max(width, 0));
  const float H = static_cast<float>(std::max(height, 0));
  const float dw = static_cast<float>(std::max(size.width, 1));
  const float dh = static_cast<float>(std::max(size.height, 1));
  // The smallest scale wins. A 320x50 banner in a 1080x1920 window gets 3 (1080 / 360), so it
  // measures 960x150.
  const float s = std::min({dpScale(width, height), W / dw, H / dh});
  const float w = std::round(dw * s), h = std::round(dh * s);
  const float left = 0, centreX = std::round((W - w) / 2), right = W - w;
  const float top = 0, centreY = std::round((H - h) / 2), bottom = H - h;
  switch (position) {
    case AdPosition::Top: return {centreX, top, w, h};
    case AdPosition::Bottom: return {centreX, bottom, w, h};
    case AdPosition::TopLeft: return {left, top, w, h};
    case AdPosition::TopRight: return {right, top, w, h};
    case AdPosition::BottomLeft: return {left, bottom, w, h};
    case AdPosition::BottomRight: return {right, bottom, w, h};
    case AdPosition::Center: return {centreX, centreY, w, h};
  }
  // Reached only by a value outside the enum, which is placed like Top.
  return {centreX, top, w, h};
}

PageLayout pageLayout(int width, int height) {
  const float W = static_cast<float>(std::max(width, 0));
  const float H = static_cast<float>(std::max(height, 0));
  const float s = dpScale(width, height);
  const float button = std::round(40 * s), margin = std::round(12 * s);
  PageLayout l;
  l.page = {0, 0, W, H};
  l.closeButton = {W - margin - button, margin, button, button};
  // At 1080x1920, 80% of the width (864) is less than 320 dp (960), so the label is 864 wide.
  const float lw = std::round(std::min(W * 0.8f, 320 * s)), lh = std::round(120 * s);
  l.label = {std::round((W - lw) / 2), std::round((H - lh) / 2), lw, lh};
  return l;
}

}  // namespace ht::ads
