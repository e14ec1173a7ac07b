#ifndef LEXORA_CLASSIFY_FIELDS_H_
#define LEXORA_CLASSIFY_FIELDS_H_

#include <cstddef>
#include <string_view>

namespace lexora::classify {

// Length in bytes of the Unicode white-space character (White_Space property:
// tab, line feed, vertical tab, form feed, carriage return, space, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000)
// that starts at s[i], or 0 when none starts there. Bytes that are not valid
// UTF-8 are never white space.
inline std::size_t SpaceAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 == ' ' || (b0 >= '\t' && b0 <= '\r')) return 1;
  if (b0 < 0xC2) return 0;
  const std::size_t left = s.size() - i;
  if (b0 == 0xC2) {
    if (left < 2) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;
  }
  if (left < 3 || (b0 != 0xE1 && b0 != 0xE2 && b0 != 0xE3)) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  const auto b2 = static_cast<unsigned char>(s[i + 2]);
  bool space = false;
  if (b0 == 0xE1) {
    space = b1 == 0x9A && b2 == 0x80;
  } else if (b0 == 0xE3) {
    space = b1 == 0x80 && b2 == 0x80;
  } else if (b1 == 0x80) {
    space = (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF;
  } else if (b1 == 0x81) {
    space = b2 == 0x9F;
  }
  return space ? 3 : 0;
}

// Calls fn(field) for every maximal run of non-white-space bytes in s, in
// order. Leading, trailing and repeated white space yields no empty fields.
template <typename Fn>
void EachField(std::string_view s, Fn&& fn) {
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < s.size()) {
    const std::size_t w = SpaceAt(s, i);
    if (w == 0) {
      if (start == std::string_view::npos) start = i;
      ++i;
      continue;
    }
    if (start != std::string_view::npos) {
      fn(s.substr(start, i - start));
      start = std::string_view::npos;
    }
    i += w;
  }
  if (start != std::string_view::npos) fn(s.substr(start));
}

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_FIELDS_H_
