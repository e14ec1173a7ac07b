#ifndef LEXORA_RES_LINES_H_
#define LEXORA_RES_LINES_H_

// The line-and-field rules shared by every resource text:
//  - a line ends after "\n"; a last line without "\n" is a line too; lines may
//    be of any length;
//  - some formats lower-case a whole line first (full Unicode lower-casing);
//  - fields are the runs between Unicode white space (White_Space: space, tab,
//    "\n", "\r", vertical tab, form feed, U+0085, U+00A0, U+1680, U+2000..200A,
//    U+2028, U+2029, U+202F, U+205F, U+3000), so CR-LF needs no special
//    handling and a blank line has no fields.
// Fields are compared byte for byte afterwards; nothing is normalised. Bytes
// that are not valid UTF-8 are kept as they are and are never white space.
//
// Everything here is thread safe and works on caller-owned memory.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::res {

// Calls fn(std::string_view line) for each line of text, without its "\n".
// The views point into text.
template <typename Fn>
void ForEachLine(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      fn(text.substr(pos));
      return;
    }
    fn(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
}

// Replaces fields with the fields of line (views into line).
void SplitFields(std::string_view line, std::vector<std::string_view>& fields);

// Writes the full Unicode lower-case form of line into out (replacing its
// contents) and returns a view of out: ICU's root-locale full case mapping
// ("İ" becomes "i̇", Cyrillic capitals their small letters). Lines of ASCII and
// Cyrillic U+0400..U+045F only (most resource lines) are mapped directly, to
// the same result; the others go through ICU. Ill-formed UTF-8 bytes are
// copied unchanged.
std::string_view LowerLine(std::string_view line, std::string& out);

// Length in bytes of the character that starts at s[i] (i < s.size()): the
// length of a well-formed UTF-8 sequence, or 1 for a byte that does not start
// one (so that walking by this length visits every byte of ill-formed text).
std::size_t CharLength(std::string_view s, std::size_t i);

// The code point of the character starting at s[i], or -1 when the bytes
// there are not well-formed UTF-8 (the character is then one byte long).
int DecodeChar(std::string_view s, std::size_t i, std::size_t* length);

}  // namespace lexora::res

#endif  // LEXORA_RES_LINES_H_
