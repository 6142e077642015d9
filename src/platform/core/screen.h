#pragma once
// The screen as the interface sees it: how many window pixels make a
// density-independent pixel (dp, 1/160 inch), and the edges it must keep
// clear (a phone's notch and rounded corners, and the adverts on screen).
#include <functional>

namespace ht {

// Window pixels per dp: the screen's dots per inch / 160 (1 on a desktop screen).
float screenDensity();
void setScreenDensity(float pixelsPerDp);

// Pixels kept clear at each edge of the window.
struct ScreenInsets {
  float left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const ScreenInsets&, const ScreenInsets&) = default;
};

// What the interface keeps clear of in a window of that size; none unless set.
ScreenInsets screenInsets(int width, int height);
void setScreenInsetsSource(std::function<ScreenInsets(int width, int height)> source);

// The smallest side of anything a finger presses, in dp.
inline constexpr float kMinTouchDp = 48;

}  // namespace ht
