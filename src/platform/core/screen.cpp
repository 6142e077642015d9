/*
 * Keeps one pixel density and one insets callback for the whole process.
 */
#include "platform/core/screen.h"

#include <utility>

namespace ht {

namespace {
float g_density = 1;
std::function<ScreenInsets(int, int)> g_insets;
}  // namespace

float screenDensity() { return g_density; }
// Zero, negative and NaN densities become 1, since NaN > 0 is false.
void setScreenDensity(float pixelsPerDp) { g_density = pixelsPerDp > 0 ? pixelsPerDp : 1; }

ScreenInsets screenInsets(int width, int height) { return g_insets ? g_insets(width, height) : ScreenInsets{}; }
void setScreenInsetsSource(std::function<ScreenInsets(int, int)> source) { g_insets = std::move(source); }

}  // namespace ht
