/*
 * Classifies characters for the text coder, collects a text's codes into a map and turns codes
 * back into UTF-8. Both TrgmMap overloads pass the coder a sink that adds straight to the caller's
 * map, so no list of codes is built in between. DecodeCode needs neither map nor table, only the
 * bits of the code.
 */
#include "lang/trgm.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <memory>
#include <string>

#include "lang/coder.h"

namespace lexora::lang {
namespace internal {

std::uint32_t Classify(char32_t r) {
  UChar32 c = u_tolower(static_cast<UChar32>(r));  // simple case mapping
  // Folding after lowering catches the capital too: U+0401 becomes U+0451, then U+0435.
  if (c == 0x0451) c = 0x0435;                     // ё -> е
  std::uint32_t info = static_cast<std::uint32_t>(c) & kValueMask;
  if ((U_GET_GC_MASK(c) & U_GC_L_MASK) != 0) {
    info |= kLetter;
    UErrorCode err = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &err);
    if (U_FAILURE(err)) script = USCRIPT_COMMON;
    std::uint32_t script_class = kOtherScript;
    switch (script) {
      case USCRIPT_ARABIC: script_class = kArabic; break;
      case USCRIPT_ARMENIAN: script_class = kArmenian; break;
      case USCRIPT_GEORGIAN: script_class = kGeorgian; break;
      case USCRIPT_GREEK: script_class = kGreek; break;
      case USCRIPT_HAN: script_class = kHanScript; info |= kHan; break;
      default: break;
    }
    info |= script_class << kScriptShift;
  }
  return info;
}

// Built once on the first call, while concurrent first callers wait. An index must be below
// 0x10000; higher characters need Classify itself.
const std::uint32_t* BmpTable() {
  static const std::unique_ptr<std::uint32_t[]> table = [] {
    auto t = std::make_unique<std::uint32_t[]>(0x10000);
    for (char32_t r = 0; r < 0x10000; ++r) t[r] = Classify(r);
    return t;
  }();
  return table.get();
}

}  // namespace internal

namespace {

struct MapSink {
  CodeMap* codes;
  void operator()(std::uint64_t code) { codes->Add(code); }
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void TrgmMap(ByteSource& text, CodeMap& codes) {
  MapSink sink{&codes};
  internal::CodeSource(text, sink);
}

void TrgmMap(std::string_view text, CodeMap& codes) {
  MapSink sink{&codes};
  internal::CodeText(text.data(), text.size(), sink);
}

std::string DecodeCode(std::uint64_t code) {
  std::string out;
  // Read as 16-bit positions, such a value would hold a control character (U+0001 to U+0010)
  // before its last one, never a letter or "_", so the two forms do not collide.
  if (code >= 0x10000 && code <= 0x10FFFF) {  // a Han character above U+FFFF
    AppendUtf8(out, static_cast<char32_t>(code));
    return out;
  }
  bool started = false;
  for (int shift = 48; shift >= 0; shift -= 16) {
    auto c = static_cast<char32_t>((code >> shift) & 0xFFFF);
    if (c == 0 && !started) continue;  // leading empty positions
    started = true;
    // A zero after the first character keeps its place: 0x006100000062 gives "a", U+FFFD, "b".
    // Code 0 gives an empty string.
    AppendUtf8(out, c == 0 ? 0xFFFD : c);
  }
  return out;
}

}  // namespace lexora::lang
