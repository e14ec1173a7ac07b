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

void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t start = std::string_view::npos;  // start of the current field
  std::size_t i = 0;
  while (i < line.size()) {
    const auto c = static_cast<unsigned char>(line[i]);
    std::size_t len = 1;
    bool space;
    if (c < 0x80) {
      space = IsAsciiSpace(c);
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

std::string_view LowerLine(std::string_view line, std::string& out) {
  bool ascii = true;
  for (char ch : line) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    out.assign(line);
    for (char& ch : out) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
  }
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
