// Fuzz target of the resource line rules and the gzip reader (res/lines.h,
// res/gzip.h). The first byte is a control byte; the rest is the text. Checks:
//  - lines: joined again with "\n" they give the text back;
//  - characters: DecodeChar and CharLength agree with ICU's UTF-8 decoder on
//    every well-formed character and step one byte over every other;
//  - fields: the same as a plain splitter over ICU's decoder and White_Space;
//  - lower-casing: ASCII lines byte by byte; other well-formed lines the same
//    as ICU's UTF-16 full lower-casing; ill-formed bytes kept as they stand;
//  - gzip: the text read back from compressing the input is the input; the
//    input itself read as gzip never fails past a good header, and a cut of
//    it gives a prefix of its text.
// Build and run: bash scripts/fuzz.sh res [seconds].

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "res/gzip.h"
#include "res/lines.h"
#include "tests/res/gzip_fixture.h"

namespace {

namespace res = lexora::res;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// The code point at s[i] by ICU, or -1 when ill-formed there.
int IcuChar(std::string_view s, std::size_t i, std::size_t* length) {
  int32_t at = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), at, static_cast<int32_t>(s.size()), c);
  *length = static_cast<std::size_t>(at) - i;
  return c < 0 ? -1 : c;
}

std::vector<std::string_view> PlainFields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t len;
    const int cp = IcuChar(line, i, &len);
    if (cp < 0) len = 1;
    const bool space = cp >= 0 && u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE);
    if (space && start != std::string_view::npos) {
      out.push_back(line.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) out.push_back(line.substr(start));
  return out;
}

// The bytes of s that are not part of a well-formed character, in order.
std::string IllFormedBytes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0, len; i < s.size(); i += len) {
    if (res::DecodeChar(s, i, &len) < 0) out += s[i];
  }
  return out;
}

void CheckLine(std::string_view line, std::vector<std::string_view>& fields, std::string& lower) {
  bool ascii = true, wellFormed = true;
  for (std::size_t i = 0, len; i < line.size(); i += len) {
    const int cp = res::DecodeChar(line, i, &len);
    Check(len == res::CharLength(line, i), "CharLength and DecodeChar differ");
    std::size_t icuLen;
    const int icu = IcuChar(line, i, &icuLen);
    Check(cp == icu, "DecodeChar and ICU read another character");
    Check(cp < 0 ? len == 1 : len == icuLen, "DecodeChar steps wrongly");
    if (cp < 0) wellFormed = false;
    if (cp < 0 || cp >= 0x80) ascii = false;
  }

  res::SplitFields(line, fields);
  Check(fields == PlainFields(line), "fields differ from the plain splitter");

  res::LowerLine(line, lower);
  if (ascii) {
    std::string want(line);
    for (char& c : want) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    Check(lower == want, "ASCII lower-casing");
  } else if (wellFormed) {
    std::string want;
    icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(want);
    Check(lower == want, "lower-casing differs from ICU's");
  } else {
    Check(IllFormedBytes(lower) == IllFormedBytes(line), "ill-formed bytes changed");
  }
}

std::span<const unsigned char> Bytes(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

}  // namespace

// First byte: bit 0 also compresses the text and reads it back; bits 1-7
// choose where the gzip reader's input is cut.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned control = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string joined;
  std::vector<std::string_view> fields;
  std::string lower;
  bool first = true;
  res::ForEachLine(text, [&](std::string_view line) {
    Check(line.find('\n') == std::string_view::npos, "a line holds a line break");
    if (!first) joined += '\n';
    first = false;
    joined += line;
    CheckLine(line, fields, lower);
  });
  if (!text.empty() && text.back() == '\n') joined += '\n';
  Check(joined == text, "the lines do not give the text back");

  if ((control & 1) != 0) {
    const lexora::testing::Bytes packed = lexora::testing::Gzip(text, 1);
    const res::Prepared back = res::PrepareData(packed);
    Check(back.status.ok() && back.text == text, "gzip round trip");
  }

  const res::Prepared whole = res::PrepareData(Bytes(text));
  const res::Prepared cut =
      res::PrepareData(Bytes(text.substr(0, text.size() * (control >> 1) / 128)));
  if (whole.status.ok()) {
    Check(!cut.status.ok() || whole.text.starts_with(cut.text), "a cut stream gives other text");
  } else {
    Check(whole.text.empty() && !cut.status.ok(),
          "an error with text, or a bad header read when cut");
  }
  return 0;
}
