#include "platform/port/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Dragonbox, as the fmt library ships it, gives the shortest digits.
#define FMT_HEADER_ONLY
#include <fmt/format.h>

namespace ht::port {

namespace {

template <class T>
std::size_t layOut(char* out, T v, NumStyle style) {
  char* p = out;
  if (std::signbit(v)) *p++ = '-';
  if (v == 0) {
    if (style == NumStyle::Fixed) {
      *p++ = '0';
    } else {
      std::memcpy(p, "0e+00", 5);
      p += 5;
    }
    return static_cast<std::size_t>(p - out);
  }
  auto dec = fmt::detail::dragonbox::to_decimal(std::fabs(v));
  const int e = dec.exponent;  // value = significand * 10^e
  if (style == NumStyle::Fixed && e >= 0) {
    // A whole number: its exact digits are as short as the rounded ones
    // padded with zeros, and to_chars prints those. Below 1e15 it is exact
    // in 64 bits.
    const double whole = static_cast<double>(std::fabs(v));
    if (whole < 1e15)
      return static_cast<std::size_t>(std::to_chars(p, out + kShortestMax, static_cast<std::uint64_t>(whole)).ptr - out);
    return static_cast<std::size_t>(p - out) + static_cast<std::size_t>(std::snprintf(p, kShortestMax, "%.0f", whole));
  }
  // Integer texts through to_chars, not snprintf: a log line full of numbers
  // spent most of its time parsing format strings.
  char digits[24] = {};
  const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, dec.significand).ptr - digits);
  if (style == NumStyle::Fixed) {
    const int point = n + e;  // digits before the point
    if (point <= 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < -point; ++i) *p++ = '0';
      std::memcpy(p, digits, static_cast<std::size_t>(n));
      p += n;
    } else {
      std::memcpy(p, digits, static_cast<std::size_t>(point));
      p += point;
      *p++ = '.';
      std::memcpy(p, digits + point, static_cast<std::size_t>(n - point));
      p += n - point;
    }
    return static_cast<std::size_t>(p - out);
  }
  *p++ = digits[0];
  if (n > 1) {
    *p++ = '.';
    std::memcpy(p, digits + 1, static_cast<std::size_t>(n - 1));
    p += n - 1;
  }
  const int x = e + n - 1;
  *p++ = 'e';
  *p++ = x < 0 ? '-' : '+';
  const int ax = x < 0 ? -x : x;
  if (ax < 10) *p++ = '0';  // at least two exponent digits, as to_chars writes
  p = std::to_chars(p, p + 4, ax).ptr;
  return static_cast<std::size_t>(p - out);
}

}  // namespace

std::size_t shortest(char* out, float v, NumStyle style) { return layOut(out, v, style); }
std::size_t shortest(char* out, double v, NumStyle style) { return layOut(out, v, style); }

bool readNumber(std::string_view s, double& out) {
  std::size_t i = 0, n = s.size();
  auto digit = [&](std::size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
  if (i < n && s[i] == '-') ++i;
  bool any = false, nonZero = false;
  for (; digit(i); ++i) any = true, nonZero |= s[i] != '0';
  if (i < n && s[i] == '.')
    for (++i; digit(i); ++i) any = true, nonZero |= s[i] != '0';
  if (!any) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i != n) return false;
  // Both C libraries the game is built with round strtod correctly.
  std::string text(s);
  double v = std::strtod(text.c_str(), nullptr);
  if (std::isinf(v) || (v == 0 && nonZero)) return false;
  out = v;
  return true;
}

}  // namespace ht::port
