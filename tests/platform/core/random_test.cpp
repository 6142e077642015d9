// The game's draws are its own, so a seed gives the same run on every standard library.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/core/random.h"

namespace ht {
namespace {

TEST(Random, SeedFixesTheDrawsWhateverTheLibrary) {
  Random::seed(42);
  EXPECT_EQ(Random::value(), 0.755155504f);
  EXPECT_EQ(Random::value(), 0.63903141f);
  EXPECT_EQ(Random::range(0, 10), 7);
  EXPECT_EQ(Random::range(-5, 1000000), 136268);
  Random::seed(42);
  EXPECT_EQ(Random::value(), 0.755155504f);
}

TEST(Random, EdgesOfTheDraws) {
  struct Case {
    std::uint64_t draw;
    float unit;
  };
  for (const Case& c : {Case{0, 0.0f}, Case{1ull << 63, 0.5f}, Case{~0ull, 0.99999994f}})
    EXPECT_EQ(Random::unit(c.draw), c.unit) << c.draw;
  // A low word under the threshold is drawn again: span 3 rejects low words below 2^64 mod 3 = 1.
  std::vector<std::uint64_t> draws{0, ~0ull};
  std::size_t i = 0;
  auto next = [&] { return draws[i++]; };
  EXPECT_EQ(Random::below(next, 3), 2u);
  EXPECT_EQ(i, 2u);
  EXPECT_EQ(Random::range(5, 5), 5);
  EXPECT_EQ(Random::range(5, 2), 5);
  for (int n = 0; n < 1000; ++n) {
    const int r = Random::range(-2, 3);
    EXPECT_TRUE(r >= -2 && r < 3) << r;
  }
}

}  // namespace
}  // namespace ht
