#pragma once
// Shortest round-trip number texts and their reading, the same on every
// library: the text of a float or double has the fewest digits that read back
// as the same value (10 - 0.0003f prints as 9.9997), laid out as
// std::to_chars lays it out in the given style.
#include <cstddef>
#include <string_view>

namespace ht::port {

enum class NumStyle { Fixed, Scientific };

constexpr std::size_t kShortestMax = 32;  // enough room for any of the texts below

// Writes the text into out (no terminating zero) and returns its length.
// Finite values only; the caller spells NaN and infinities. Fixed texts fit
// kShortestMax for 0 and magnitudes from 1e-5 to below 1e15 only.
std::size_t shortest(char* out, float v, NumStyle style);
std::size_t shortest(char* out, double v, NumStyle style);

// Reads all of s as a decimal number (an optional '-', digits with an optional
// point, an optional exponent) into out, correctly rounded. False for any other
// text, and for a number too large or too small for a double.
bool readNumber(std::string_view s, double& out);

}  // namespace ht::port
