#ifndef LEXORA_UTIL_HASH_H_
#define LEXORA_UTIL_HASH_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/bytes.h"

namespace lexora::util {

__extension__ using Uint128 = unsigned __int128;

// The product of a and b folded to 64 bits: every input bit reaches most
// output bits.
inline std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
  const Uint128 r = static_cast<Uint128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

// The string hash of the flat tables and filters: 64 bits, well mixed in
// the low and the high half, a few multiplications for a word of any usual
// length. Strings of up to 16 bytes (most words) are read as two possibly
// overlapping 8-byte (or 4-byte) words, longer ones 16 bytes a step with the
// last 16 read the same way; the length goes into the seed, so strings that
// read the same words but differ in length hash apart.
inline std::uint64_t Hash(std::string_view s) {
  constexpr std::uint64_t k0 = 0xA0761D6478BD642Fu, k1 = 0xE7037ED1A0B428DBu,
                          k2 = 0x8EBC6AF09C88C6E3u;
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint64_t seed = k0 ^ (n * k2);
  std::uint64_t a = 0, b = 0;
  if (n <= 16) {
    if (n >= 8) {
      a = Load64(p);
      b = Load64(p + n - 8);
    } else if (n >= 4) {
      a = Load32(p);
      b = Load32(p + n - 4);
    } else if (n > 0) {
      a = std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
          std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
          static_cast<unsigned char>(p[n - 1]);
    }
  } else {
    std::size_t left = n;
    for (; left > 16; left -= 16, p += 16) {
      seed = Fold(Load64(p) ^ k1, Load64(p + 8) ^ seed);
    }
    a = Load64(p + left - 16);
    b = Load64(p + left - 8);
  }
  return Fold(k1 ^ n, Fold(a ^ k1, b ^ seed));
}

// The hash of standard maps keyed by std::string and looked up by
// std::string_view without building a string. It is the standard library's
// own: the order in which such a map is walked, which some results follow,
// stays the standard one.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

template <typename V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

}  // namespace lexora::util

#endif  // LEXORA_UTIL_HASH_H_
