#pragma once
// One seeded generator for the whole game, so a run with the same seed repeats.
#include <cstdint>
#include <random>

namespace ht {

class Random {
 public:
  static void seed(std::uint64_t s) { gen() = std::mt19937_64(s); }
  // [0, 1]
  static float value() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(gen()); }
  // [lo, hi]
  static float range(float lo, float hi) { return lo + (hi - lo) * value(); }
  // [lo, hi), like the engine's integer range; lo when hi <= lo.
  static int range(int lo, int hi) {
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<int>(lo, hi - 1)(gen());
  }

 private:
  static std::mt19937_64& gen() {
    static std::mt19937_64 g(0);
    return g;
  }
};

}  // namespace ht
