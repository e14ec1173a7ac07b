#ifndef LEXORA_TEXT_UTF8_H_
#define LEXORA_TEXT_UTF8_H_

// UTF-8 encoding and checking, shared by the text code, its tests and the
// fuzz targets. Thread safe; no state.

#include <cstddef>
#include <string>
#include <string_view>

namespace lexora::text {

// Writes `cp` (at most U+10FFFF) as UTF-8 into out[0..3] and returns the
// number of bytes. Surrogates are written the generalised way (three bytes),
// the only way to put them into a byte stream at all; callers that must emit
// well-formed text replace them first.
int EncodeUtf8(char32_t cp, char* out);

// Appends `cp` encoded as EncodeUtf8 does.
void AppendUtf8(std::string& out, char32_t cp);

// Whether `s` is well-formed UTF-8: no stray continuation byte, no cut
// sequence, no overlong form, no surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s);

// The code point that starts at byte `i` (< s.size()) and its length in bytes
// in `*len`; a byte that starts no well-formed sequence is U+FFFD of length 1.
char32_t DecodeUtf8(std::string_view s, std::size_t i, std::size_t* len);

// The number of code points of `s`, each byte that starts no well-formed
// sequence counted as one.
std::size_t CountCodePoints(std::string_view s);

}  // namespace lexora::text

#endif  // LEXORA_TEXT_UTF8_H_
