#pragma once
// One seeded generator for the whole game, so a run with the same seed repeats.
// The engine is std::mt19937_64, whose sequence the C++ standard fixes; the
// distributions are ours, since each standard library draws its own way and a
// replay recorded on one platform must play the same on another.
#include <cstdint>
#include <random>

namespace ht {

class Random {
 public:
  static void seed(std::uint64_t s) { gen() = std::mt19937_64(s); }
  // [0, 1]: one draw scaled by 2^-64 (rounded to float), kept below 1.
  static float value() { return unit(gen()()); }
  // [lo, hi]
  static float range(float lo, float hi) { return lo + (hi - lo) * value(); }
  // [lo, hi), like the engine's integer range; lo when hi <= lo.
  static int range(int lo, int hi) {
    if (hi <= lo) return lo;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
    return static_cast<int>(static_cast<std::int64_t>(lo) + static_cast<std::int64_t>(below(gen(), span)));
  }

  // The two draws, on any 64-bit source (tests feed their own).
  static float unit(std::uint64_t draw) {
    const float f = static_cast<float>(draw) / 18446744073709551616.0f;
    return f < 1.0f ? f : 0.99999994f;
  }
  // [0, span) without bias: multiply and keep the high word, redrawing the
  // rare low words that would favour some results (Lemire's method).
  template <class Source>
  static std::uint64_t below(Source& next, std::uint64_t span) {
    __extension__ using Wide = unsigned __int128;
    Wide product = static_cast<Wide>(next()) * span;
    auto low = static_cast<std::uint64_t>(product);
    if (low < span) {
      const std::uint64_t threshold = (0 - span) % span;
      while (low < threshold) {
        product = static_cast<Wide>(next()) * span;
        low = static_cast<std::uint64_t>(product);
      }
    }
    return static_cast<std::uint64_t>(product >> 64);
  }

 private:
  static std::mt19937_64& gen() {
    static std::mt19937_64 g(0);
    return g;
  }
};

}  // namespace ht
