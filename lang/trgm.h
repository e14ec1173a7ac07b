#ifndef LEXORA_LANG_TRGM_H_
#define LEXORA_LANG_TRGM_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "lang/byte_source.h"
#include "lang/code_map.h"

namespace lexora::lang {

// Codes a text and adds 1 to `codes` for each code occurrence; counts already
// in the map are added to. Each run of letters is cut, together with its
// neighbours, into overlapping four-character codes with "_" for every gap
// between words; Han characters count alone (see coder.h for the exact
// coding). Read errors end the text and are not reported.
void TrgmMap(ByteSource& text, CodeMap& codes);
void TrgmMap(std::string_view text, CodeMap& codes);

// Writes a code as text in logical order, first character first; a position
// that holds no valid character is written as U+FFFD. For reports and tools.
std::string DecodeCode(std::uint64_t code);

}  // namespace lexora::lang

#endif  // LEXORA_LANG_TRGM_H_
