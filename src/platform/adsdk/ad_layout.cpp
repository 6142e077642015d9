/*
 * Turns advert sizes and positions into window rectangles, and turns those rectangles into the
 * margins the interface must leave free. Banner boxes are computed from the SDK's visible views on
 * each call, so nothing is cached between window sizes. Negative window sizes count as zero
 * throughout.
 */
#include "platform/adsdk/ad_layout.h"

#include <algorithm>
#include <cmath>

namespace ht::ads {

float dpScale(int, int) { return screenDensity(); }

ScreenInsets reservedBy(const std::vector<PixelRect>& boxes, int width, int height) {
  const float W = static_cast<float>(std::max(width, 0)), H = static_cast<float>(std::max(height, 0));
  ScreenInsets in;
  for (const PixelRect& r : boxes) {
    // Each box takes the strip across the window or the column down it that
    // it touches, whichever leaves the interface more room.
    ScreenInsets best = in;
    // Below any real area, so the first edge touched is accepted even when it leaves no room at
    // all.
    float bestArea = -1;
    auto consider = [&](ScreenInsets c) {
      const float area = std::max(0.0f, W - c.left - c.right) * std::max(0.0f, H - c.top - c.bottom);
      if (area > bestArea) {
        bestArea = area;
        best = c;
      }
    };
    // In a 1000 x 500 window, a 640 x 100 box in the top-left corner leaves 1000 x 400 as a strip
    // but 360 x 500 as a column, so top becomes 100. On a tie the earlier candidate stays. Taking
    // the maximum lets boxes on one edge share its margin instead of adding up.
    if (r.y <= 0) consider({in.left, std::max(in.top, r.y + r.h), in.right, in.bottom});
    if (r.y + r.h >= H) consider({in.left, in.top, in.right, std::max(in.bottom, H - r.y)});
    if (r.x <= 0) consider({std::max(in.left, r.x + r.w), in.top, in.right, in.bottom});
    if (r.x + r.w >= W) consider({in.left, in.top, std::max(in.right, W - r.x), in.bottom});
    in = best;  // a box in the middle (touching no edge) reserves nothing
  }
  return in;
}

ScreenInsets reservedByBanners(int width, int height) {
  std::vector<PixelRect> boxes;
  for (const BannerView* b : AdSdk::get().visibleBanners())
    boxes.push_back(bannerRect(b->size(), b->position(), width, height));
  return reservedBy(boxes, width, height);
}

PixelRect bannerRect(AdSize size, AdPosition position, int width, int height) {
  const float W = static_cast<float>(std::max(width, 0));
  const float H = static_cast<float>(std::max(height, 0));
  const float dw = static_cast<float>(std::max(size.width, 1));
  const float dh = static_cast<float>(std::max(size.height, 1));
  // The smallest scale wins, so the banner fits both ways: 320 x 50 at density 2 in a window 480
  // wide and tall enough gets 1.5, which gives 480 x 75.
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
  // At density 2 a window 1000 wide gets a label of 640, not 800.
  const float lw = std::round(std::min(W * 0.8f, 320 * s)), lh = std::round(120 * s);
  l.label = {std::round((W - lw) / 2), std::round((H - lh) / 2), lw, lh};
  return l;
}

}  // namespace ht::ads
