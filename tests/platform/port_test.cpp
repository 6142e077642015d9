// The portable layer both builds share: its number texts are the standard
// library's, letter for letter, so a log reads the same from every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/port/arena.h"
#include "platform/port/number.h"

namespace ht {
namespace {

using port::NumStyle;

// Checks one finite value in both styles against std::to_chars. The fixed style is compared for
// zero and for sizes from 1e-5 up to, not including, 1e15: 5e-5 is checked in both styles, 3e20 in
// scientific alone. An ASSERT here leaves just this helper, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
template <class T>
void expectSameAsToChars(T v) {
  char ours[port::kShortestMax], theirs[64];
  for (auto [style, fmt] : {std::pair{NumStyle::Fixed, std::chars_format::fixed},
                            std::pair{NumStyle::Scientific, std::chars_format::scientific}}) {
    // Fixed texts of tiny and huge values run to dozens of digits; the log
    // writes those in the other style, and kShortestMax counts on that.
    if (style == NumStyle::Fixed && v != 0 && !(std::fabs(v) >= T(1e-5) && std::fabs(v) < T(1e15))) continue;
    const std::size_t n = port::shortest(ours, v, style);
    const auto r = std::to_chars(theirs, theirs + sizeof theirs, v, fmt);
    ASSERT_EQ(std::string(ours, n), std::string(theirs, r.ptr)) << (style == NumStyle::Fixed ? "fixed " : "sci ");
  }
}

TEST(PortNumber, ShortestTextsAreTheLibrarysToChars) {
  // Values whose texts are easy to get wrong: ties, powers of two (uneven
  // neighbours), whole numbers past 2^24 and 2^53, subnormals, the extremes.
  std::vector<float> floats = {0.0f, -0.0f, 1.0f, 0.1f, 9.9997f, 10.0f - 0.0003f, 1e-5f, 5e-5f, 1e14f,
                               16777217.0f, 123456789012345.0f, 3e10f, std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(), -2.5f};
  std::vector<double> doubles = {0.0, -0.0, 0.1, 0.3, 1.0 / 3.0, 1e-5, 9007199254740993.0, 5e-324,
                                 std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), -1e300};
  // Covers each float power of two from the smallest subnormal, 2^-149, to 2^127. The doubles go
  // in steps of three from 2^-1074, and 699 steps end exactly on 2^1023, the largest power a
  // double holds.
  for (int e = -149; e < 128; ++e) floats.push_back(std::ldexp(1.0f, e));
  for (int e = -1074; e < 1024; e += 3) doubles.push_back(std::ldexp(1.0, e));
  // A fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(2027);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = rng();
    // Random bits spread over all exponents, where random numbers from a range would cluster. Some
    // patterns are infinities or NaNs, which the loops below skip.
    floats.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    doubles.push_back(std::bit_cast<double>(bits));
    // Numbers of the sizes a game logs: health, positions, timers.
    floats.push_back(static_cast<float>(bits % 2000000) / 1000.0f - 1000.0f);
  }
  for (float f : floats) {
    if (!std::isfinite(f)) continue;
    // The bits are printed because a decimal text may be the very thing that is wrong.
    ASSERT_NO_FATAL_FAILURE(expectSameAsToChars(f)) << "float bits " << std::bit_cast<std::uint32_t>(f);
  }
  for (double d : doubles) {
    if (!std::isfinite(d)) continue;
    ASSERT_NO_FATAL_FAILURE(expectSameAsToChars(d)) << "double bits " << std::bit_cast<std::uint64_t>(d);
  }
}

TEST(PortNumber, ReadsWhatFromCharsReads) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The refused texts are stricter than std::from_chars, which accepts "inf" and "nan" and stops
  // quietly at the space in "1 ". Here the whole text must be a finite number. "0e-999" is fine
  // because zero stays zero under any exponent, while "1e-400" is refused for underflow.
  const Case cases[] = {{"1", true},     {"-0.5", true},  {".5", true},    {"5.", true},      {"1e5", true},
                        {"1E-5", true},  {"2e+3", true},  {"-0", true},    {"0e-999", true},  {"4.9e-324", true},
                        {"+1", false},   {" 1", false},   {"1 ", false},   {"", false},       {"-", false},
                        {".", false},    {"e5", false},   {"1e", false},   {"1e+", false},    {"inf", false},
                        {"nan", false},  {"0x10", false}, {"1,5", false},  {"1e400", false},  {"1e-400", false},
                        {"--1", false},  {"1.2.3", false}};
  for (const Case& c : cases) {
    const std::string s = c.text;
    // No text in the table means -7, so a value that was left alone can be told from one that was
    // read.
    double ours = -7, theirs = -7;
    EXPECT_EQ(port::readNumber(s, ours), c.ok) << '"' << s << '"';
    if (!c.ok) {
      EXPECT_EQ(ours, -7) << "a refused text leaves the value alone: " << s;
      continue;
    }
    const auto r = std::from_chars(s.data(), s.data() + s.size(), theirs);
    ASSERT_EQ(r.ptr, s.data() + s.size()) << s;
    // Comparing bits tells "-0" from 0, which == would treat as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ours), std::bit_cast<std::uint64_t>(theirs)) << s;
  }
  // Every shortest text reads back as its own value, the last digit rounded right.
  std::mt19937_64 rng(7);
  char buf[port::kShortestMax];
  for (int i = 0; i < 20000; ++i) {
    const double d = std::bit_cast<double>(rng());
    if (!std::isfinite(d)) continue;
    // Scientific keeps the text within kShortestMax; a random double such as 1e300 would need
    // hundreds of digits in fixed style.
    const std::size_t n = port::shortest(buf, d, NumStyle::Scientific);
    double back = 0;
    ASSERT_TRUE(port::readNumber(std::string(buf, n), back)) << std::string(buf, n);
    ASSERT_EQ(back, d) << std::string(buf, n);
  }
}

// Starts with a 64-byte block and asks for 6161 bytes in each of 20 rounds, so the arena has to
// grow, and single requests of 100, 1000 and 5000 bytes are larger than the first block. Nothing
// is given back, so all 200 pieces must stay apart.
TEST(PortArena, AllocationsAreAlignedApartAndOutgrowTheFirstBlock) {
  Arena arena(64);
  struct Piece {
    std::uintptr_t at;
    std::size_t size;
  };
  std::vector<Piece> pieces;
  const std::size_t sizes[] = {1, 3, 8, 24, 100, 7, 1000, 16, 5000, 2};
  for (int round = 0; round < 20; ++round)
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      // The alignment runs on its own cycle of seven, so size and alignment do not grow together:
      // 1000 bytes ask for 64, 5000 bytes for 2.
      const std::size_t align = std::size_t{1} << (i % 7);  // 1 to 64
      void* p = arena.allocate(sizes[i], align);
      ASSERT_NE(p, nullptr);
      const auto at = reinterpret_cast<std::uintptr_t>(p);
      EXPECT_EQ(at % align, 0u) << "size " << sizes[i] << " align " << align;
      std::fill_n(static_cast<unsigned char*>(p), sizes[i], static_cast<unsigned char>(round));
      pieces.push_back({at, sizes[i]});
    }
  // Blocks can lie at any address, so the pieces are sorted first; after that, comparing
  // neighbours is enough to find any overlap.
  std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.at < b.at; });
  for (std::size_t i = 1; i < pieces.size(); ++i)
    ASSERT_GE(pieces[i].at, pieces[i - 1].at + pieces[i - 1].size) << "two allocations overlap";
}

}  // namespace
}  // namespace ht
