#pragma once
// Where the adverts sit on the window, in window pixels with the origin at the
// top-left (as pointer events arrive). Sizes are the SDK's dp, drawn at the
// screen's density as a phone does (platform/core/screen.h), but an advert
// never grows past the window.
#include <vector>

#include "platform/adsdk/adsdk.h"
#include "platform/core/screen.h"

namespace ht::ads {

struct PixelRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Window pixels per dp.
float dpScale(int width, int height);

// A banner view of that size at that position, in whole pixels.
PixelRect bannerRect(AdSize size, AdPosition position, int width, int height);

// The edges the interface leaves to these boxes so that none covers it: each
// takes the strip across the window or the column down it at the edges it
// touches, whichever leaves more room.
ScreenInsets reservedBy(const std::vector<PixelRect>& boxes, int width, int height);
// The same for the banner views on screen now.
ScreenInsets reservedByBanners(int width, int height);

// A full-screen advert's page: the whole window, a close button in its
// top-right corner (40 dp, 12 dp from the edges) and a label block in the middle.
struct PageLayout {
  PixelRect page;
  PixelRect closeButton;
  PixelRect label;
};
PageLayout pageLayout(int width, int height);

}  // namespace ht::ads
