#ifndef LEXORA_TESTS_CODE_POINTS_H_
#define LEXORA_TESTS_CODE_POINTS_H_

// Cuts well-formed UTF-8 by code-point offsets, as the answers' mentions
// count them.

#include <cstddef>
#include <string>

namespace lexora::testing {

// Code points [start, end) of `s`; "<out of range>" when `end` is past it.
inline std::string CutCodePoints(const std::string& s, std::size_t start, std::size_t end) {
  std::size_t cp = 0, from = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (cp == start) from = i;
    if (cp == end) return s.substr(from, i - from);
    ++cp;
  }
  return "<out of range>";
}

}  // namespace lexora::testing

#endif  // LEXORA_TESTS_CODE_POINTS_H_
