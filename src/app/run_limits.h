#pragma once
// How long a headless run may be. A run has a frame counter that must not
// overflow and must end: every count and duration it is given is checked
// against these before the first frame.
#include <cmath>

namespace ht {

inline constexpr double kDefaultDt = 1.0 / 60.0;
// Below a tenth of a millisecond a frame is no longer a game frame, and
// durations divided by it stop fitting a frame count.
inline constexpr double kMinDt = 1e-4;
inline constexpr double kMaxDt = 1.0;
// Ten million frames: 46 hours at the default frame time.
inline constexpr long long kMaxRunFrames = 10'000'000;

// A windowed run's window, in pixels a side.
inline constexpr int kMinWindowSide = 16;
inline constexpr int kMaxWindowSide = 16384;
// A windowed run in real time never steps more than this at once, so a stall
// (a dragged window, a debugger) does not fling the game forward.
inline constexpr double kMaxRealDt = 0.1;

// The frames a duration takes at frame time dt (rounded up), or -1 when
// that is more than kMaxRunFrames. seconds >= 0 and dt within the limits.
inline long long framesFor(double seconds, double dt) {
  const double n = std::ceil(seconds / dt - 1e-9);
  if (!(n <= static_cast<double>(kMaxRunFrames))) return -1;
  return n < 0 ? 0 : static_cast<long long>(n);
}

}  // namespace ht
