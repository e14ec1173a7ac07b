#ifndef LEXORA_UTIL_BYTES_H_
#define LEXORA_UTIL_BYTES_H_

// Loads, comparisons and copies of the short strings the lookups handle
// (words of a few letters, two bytes each), inline and without a call into
// the library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lexora::util {

inline std::uint64_t Load64(const char* p) {
  std::uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}

inline std::uint64_t Load32(const char* p) {
  std::uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}

// Whether the n bytes at a and b are the same. Up to 32 bytes are compared
// as two or four possibly overlapping words.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n > 16) {
    if (n > 32) return __builtin_memcmp(a, b, n) == 0;
    return ((Load64(a) ^ Load64(b)) | (Load64(a + 8) ^ Load64(b + 8)) |
            (Load64(a + n - 16) ^ Load64(b + n - 16)) | (Load64(a + n - 8) ^ Load64(b + n - 8))) ==
           0;
  }
  if (n >= 8) return ((Load64(a) ^ Load64(b)) | (Load64(a + n - 8) ^ Load64(b + n - 8))) == 0;
  if (n >= 4) return ((Load32(a) ^ Load32(b)) | (Load32(a + n - 4) ^ Load32(b + n - 4))) == 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

inline bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

// Copies n bytes from src to dst, which may overlap, as memmove does. Up to
// 64 bytes move as two possibly overlapping blocks of a fixed size, every
// load before the stores.
inline void CopyShort(char* dst, const char* src, std::size_t n) {
  const auto ends = [&]<std::size_t k>() {
    std::array<char, k> head, tail;
    __builtin_memcpy(head.data(), src, k);
    __builtin_memcpy(tail.data(), src + n - k, k);
    __builtin_memcpy(dst, head.data(), k);
    __builtin_memcpy(dst + n - k, tail.data(), k);
  };
  if (n >= 8 && n <= 16) {
    ends.template operator()<8>();
  } else if (n > 16 && n <= 32) {
    ends.template operator()<16>();
  } else if (n >= 4 && n < 8) {
    ends.template operator()<4>();
  } else if (n > 32 && n <= 64) {
    ends.template operator()<32>();
  } else if (n > 64) {
    __builtin_memmove(dst, src, n);
  } else if (n > 0) {
    const char first = src[0], middle = src[n / 2], last = src[n - 1];
    dst[0] = first;
    dst[n / 2] = middle;
    dst[n - 1] = last;
  }
}

}  // namespace lexora::util

#endif  // LEXORA_UTIL_BYTES_H_
