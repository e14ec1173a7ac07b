#include "classify/counter.h"

#include <limits>

namespace lexora::classify {

std::int64_t ParseCount(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  // Check the whole text first: a number that overflows and then turns out
  // not to be a number at all is still not a number.
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  // Accumulate as a negative value: its range holds the magnitude of the
  // smallest 64-bit integer too.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (const char c : text) {
    const int digit = c - '0';
    if (value < (kMin + digit) / 10) return negative ? kMin : kMax;
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == kMin ? kMax : -value;
}

std::int64_t Counter::Sum() const {
  std::uint64_t total = 0;  // unsigned: overflow wraps around, as documented
  Each([&total](std::string_view, std::int64_t n) { total += static_cast<std::uint64_t>(n); });
  return static_cast<std::int64_t>(total);
}

}  // namespace lexora::classify
