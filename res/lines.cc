#include "res/lines.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <memory>

namespace lexora::res {
namespace {

bool IsAsciiSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A root-locale case map, made once and shared: ucasemap_utf8ToLower only
// reads it, which ICU allows from many threads at once.
UCaseMap* RootCaseMap() {
  static UCaseMap* const map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", 0, &status);
    return U_SUCCESS(status) ? m : nullptr;
  }();
  return map;
}

}  // namespace

int DecodeChar(std::string_view s, std::size_t i, std::size_t* length) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const std::size_t rest = s.size() - i;
  const unsigned char c0 = b(0);
  *length = 1;
  if (c0 < 0x80) return c0;
  const auto cont = [&](std::size_t k) { return k < rest && (b(k) & 0xC0) == 0x80; };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return -1;
    *length = 2;
    return ((c0 & 0x1F) << 6) | (b(1) & 0x3F);
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return -1;
    const int cp = ((c0 & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;  // overlong, surrogate
    *length = 3;
    return cp;
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return -1;
    const int cp = ((c0 & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                   (b(3) & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return -1;
    *length = 4;
    return cp;
  }
  return -1;
}

std::size_t CharLength(std::string_view s, std::size_t i) {
  std::size_t n = 1;
  DecodeChar(s, i, &n);
  return n;
}

// White space outside ASCII starts with byte C2 (U+0085, U+00A0), E1
// (U+1680), E2 (U+2000..U+205F) or E3 (U+3000). Every other lead byte starts
// a character that is not white space, and the two-byte ones (all of
// Cyrillic) are stepped over here without decoding; the rest are decoded
// and asked of ICU.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  const std::size_t n = line.size();
  std::size_t start = std::string_view::npos;  // start of the current field
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(line[i]);
    std::size_t len = 1;
    bool space;
    if (c < 0x80) {
      space = IsAsciiSpace(c);
    } else if (c >= 0xC3 && c <= 0xDF) {
      space = false;
      if (i + 1 < n && (static_cast<unsigned char>(line[i + 1]) & 0xC0) == 0x80) len = 2;
    } else {
      const int cp = DecodeChar(line, i, &len);
      space = cp >= 0 && u_isUWhiteSpace(cp);
    }
    if (space) {
      if (start != std::string_view::npos) {
        fields.push_back(line.substr(start, i - start));
        start = std::string_view::npos;
      }
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) fields.push_back(line.substr(start));
}

namespace {

// Lower-cases a line of ASCII and the Cyrillic block's first part
// (U+0400..U+045F) without ICU: in the root locale these letters have one-to-
// one mappings (U+0410..U+042F to +0x20, U+0400..U+040F to +0x50, the rest
// unchanged). Returns false, with out unspecified, when the line holds any
// other character or an ill-formed byte.
bool LowerCyrillic(std::string_view line, std::string& out) {
  out.resize(line.size());
  char* o = out.data();
  const std::size_t n = line.size();
  for (std::size_t i = 0; i < n;) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x80) {
      o[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      ++i;
      continue;
    }
    if ((c != 0xD0 && c != 0xD1) || i + 1 >= n) return false;
    const auto c1 = static_cast<unsigned char>(line[i + 1]);
    if ((c1 & 0xC0) != 0x80) return false;
    unsigned cp = ((c & 0x1Fu) << 6) | (c1 & 0x3Fu);  // U+0400..U+047F
    if (cp >= 0x460) return false;
    if (cp < 0x410) {
      cp += 0x50;
    } else if (cp < 0x430) {
      cp += 0x20;
    }
    o[i] = static_cast<char>(0xC0 | (cp >> 6));
    o[i + 1] = static_cast<char>(0x80 | (cp & 0x3F));
    i += 2;
  }
  return true;
}

}  // namespace

std::string_view LowerLine(std::string_view line, std::string& out) {
  if (LowerCyrillic(line, out)) return out;
  UCaseMap* map = RootCaseMap();
  // Lower-casing can grow a line (U+0130 takes 3 bytes for 2); try a
  // generous buffer first and retry with the size ICU asks for.
  out.resize(line.size() + line.size() / 2 + 16);
  for (int attempt = 0; map != nullptr && attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), line.data(),
                             static_cast<int32_t>(line.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    if (U_SUCCESS(status)) {
      out.resize(static_cast<std::size_t>(n));
      return out;
    }
    break;
  }
  // ICU refused (a line beyond its 2 GiB limit): keep the line as it is.
  out.assign(line);
  return out;
}

}  // namespace lexora::res
