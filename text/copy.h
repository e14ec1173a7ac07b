#ifndef LEXORA_TEXT_COPY_H_
#define LEXORA_TEXT_COPY_H_

#include <array>
#include <cstddef>

namespace lexora::text {

// Copies n bytes from src to dst, which may overlap, as memmove does. Words
// and tokens are short: up to 64 bytes move as two possibly overlapping
// blocks of a fixed size, every load before the stores, without a call.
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

}  // namespace lexora::text

#endif  // LEXORA_TEXT_COPY_H_
