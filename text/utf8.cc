/*
 * Converts code points to UTF-8 bytes and back, and checks or counts them in byte strings. The
 * validator and the decoder apply the same lead-byte and second-byte limits, so they must change
 * together. Malformed input makes the validator stop with false, while the decoder reports a
 * one-byte step, which lets the counter carry on past it.
 */
#include "text/utf8.h"

namespace lexora::text {

int EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    // U+0416 gives 0xC0 | 0x10 = 0xD0 here, then 0x80 | 0x16 = 0x96.
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void AppendUtf8(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, static_cast<std::size_t>(EncodeUtf8(cp, buf)));
}

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    const unsigned b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    // Length 0 rejects continuation bytes, 0xC0 and 0xC1 (overlong forms only) and leads from 0xF5
    // up.
    const std::size_t len = b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
    // Must precede the read of p[1], which a cut sequence may lack.
    if (len == 0 || static_cast<std::size_t>(end - p) < len) return false;
    // The second byte's range excludes overlong forms, surrogates and values
    // above U+10FFFF; the later ones are plain continuation bytes.
    unsigned lo = 0x80, hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
    if (p[1] < lo || p[1] > hi) return false;
    for (std::size_t i = 2; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += len;
  }
  return true;
}

char32_t DecodeUtf8(std::string_view s, std::size_t i, std::size_t* len) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  // Wraps around if i exceeds s.size().
  const std::size_t avail = s.size() - i;
  const unsigned b = p[0];
  *len = 1;
  if (b < 0x80) return b;
  const std::size_t n = b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
  if (n == 0 || avail < n) return 0xFFFD;
  unsigned lo = 0x80, hi = 0xBF;
  if (b == 0xE0) lo = 0xA0;
  if (b == 0xED) hi = 0x9F;
  if (b == 0xF0) lo = 0x90;
  if (b == 0xF4) hi = 0x8F;
  if (p[1] < lo || p[1] > hi) return 0xFFFD;
  // Keeps the lead's payload bits: for E2 82 AC, n is 3 and the mask 0x0F, so cp goes 0x2, 0x82,
  // 0x20AC.
  char32_t cp = b & (0xFFu >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) {
    // An early return leaves *len at 1, so the bytes after the lead are examined again.
    if (k >= 2 && (p[k] & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (p[k] & 0x3Fu);
  }
  *len = n;
  return cp;
}

std::size_t CountCodePoints(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0, len = 0; i < s.size(); i += len, ++count) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < s.size() &&
               (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      len = 2;  // Cyrillic and the rest of the two-byte range
    } else {
      // Only the length matters here; it is at least 1, so the loop advances. A cut E2 82 counts
      // as two.
      DecodeUtf8(s, i, &len);
    }
  }
  return count;
}

}  // namespace lexora::text
