#ifndef LEXORA_LANG_CODER_H_
#define LEXORA_LANG_CODER_H_

// The coding of a text into four-character codes, shared by TrgmMap, Detect
// and the profile builder. Internal to lang/: callers use trgm.h.
//
// A code is a 64-bit word of four 16-bit positions, the newest character in
// the lowest 16 bits. Each letter, lower-cased with the simple mapping (and
// ё folded to е), enters a window of the last three codes; every run of
// non-letters enters as one U+005F "_". Adding a character c makes the code
// (g3 << 16) | c and moves the window on:
//   g3 = (g2 << 16) | c;  g2 = (g1 << 16) | c;  g1 = c.
// c is OR-ed in unmasked, so a character above U+FFFF also sets low bits of
// the position before it; that is part of the coding and the profiles rely on
// it. The window starts as g1 = "_", g2 = g3 = 0, so a text's first two codes
// are one and two positions long. Han characters do not enter the window:
// each counts once as a one-position code and then acts as a gap.
//
// Bytes are decoded as UTF-8; an invalid or truncated sequence reads as
// U+FFFD, which is not a letter and so is a gap.
//
// Per character the work is one table load (a 64K-entry table for the Basic
// Multilingual Plane, built once from ICU; characters above it ask ICU
// directly) and, for a letter, three shifts and one call of the sink.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "lang/byte_source.h"

namespace lexora::lang::internal {

inline constexpr std::uint64_t kGap = 0x5F;
// Layout of a character's entry: bits 0-20 the lower-cased scalar value,
// then two flags, then from bit kScriptShift the letter's script class.
inline constexpr std::uint32_t kValueMask = 0x1FFFFF;
inline constexpr std::uint32_t kLetter = 1u << 24;
inline constexpr std::uint32_t kHan = 1u << 25;
inline constexpr unsigned kScriptShift = 26;

// Script classes of letters: the scripts that only one language of the
// profiles writes, each its own class, and every other script class 0.
enum ScriptClass : std::uint32_t {
  kOtherScript = 0,
  kArabic,
  kArmenian,
  kGeorgian,
  kGreek,
  kHanScript,
  kScriptClasses
};

// The entries of U+0000..U+FFFF, built on first use (thread-safe).
const std::uint32_t* BmpTable();
// The entry of one character, straight from ICU.
std::uint32_t Classify(char32_t r);

// Decodes one UTF-8 sequence at p (p < end). Returns its length and sets r;
// an invalid sequence gives U+FFFD and length 1. Returns 0 when the bytes up
// to `end` are the start of a valid sequence cut short.
inline std::size_t DecodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& r) {
  unsigned b0 = p[0];
  std::size_t avail = static_cast<std::size_t>(end - p);
  std::size_t len;
  unsigned lo = 0x80, hi = 0xBF;
  char32_t v;
  if (b0 < 0xC2) {
    r = 0xFFFD;  // continuation byte or overlong lead (ASCII is handled by callers)
    return 1;
  } else if (b0 < 0xE0) {
    len = 2;
    v = b0 & 0x1F;
  } else if (b0 < 0xF0) {
    len = 3;
    v = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 < 0xF5) {
    len = 4;
    v = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    r = 0xFFFD;
    return 1;
  }
  for (std::size_t i = 1; i < len; ++i) {
    if (i >= avail) return 0;
    unsigned b = p[i];
    if (b < lo || b > hi) {
      r = 0xFFFD;
      return 1;
    }
    lo = 0x80;
    hi = 0xBF;
    v = (v << 6) | (b & 0x3F);
  }
  r = v;
  return len;
}

// Runs the coding over chunks of bytes and hands every code occurrence to
// sink(code). Han characters reach the sink as their one-position code. A
// sink with a Letter(script class) member is also told the script class of
// every letter.
//
// Feed keeps the window and a copy of the sink in locals for the length of a
// chunk and stores them back at its end: a sink writes through pointers, and
// with the window in members the compiler would have to store and reload it
// around every code. A sink is therefore a small copyable value (pointers, not
// references), and the caller's sink object holds the sink's state between
// calls.
template <class Sink>
class Coder {
 public:
  explicit Coder(Sink& sink) : sink_(sink), bmp_(BmpTable()) {}

  // Codes [p, end). When `last` is false a sequence cut short at the end is
  // left unread and the pointer to it returned, so the caller can carry those
  // bytes over to the next chunk; when `last` is true every byte is consumed.
  const unsigned char* Feed(const unsigned char* p, const unsigned char* end, bool last) {
    Window w = window_;
    Sink sink = sink_;
    const std::uint32_t* bmp = bmp_;
    while (p < end) {
      unsigned b = *p;
      std::uint32_t info;
      if (b < 0x80) {
        info = bmp[b];
        ++p;
      } else if (b >= 0xC2 && b < 0xE0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        // Two-byte sequences (Latin accents, Greek, Cyrillic, Armenian,
        // Arabic) skip the general decoder.
        info = bmp[((b & 0x1F) << 6) | (p[1] & 0x3Fu)];
        p += 2;
      } else {
        char32_t r;
        std::size_t len = DecodeUtf8(p, end, r);
        if (len == 0) {
          if (!last) break;
          r = 0xFFFD;
          len = 1;
        }
        info = r < 0x10000 ? bmp[r] : Classify(r);
        p += len;
      }
      w.Char(info, sink);
    }
    window_ = w;
    sink_ = sink;
    return p;
  }

  // Ends the text: a final word gets its closing gap.
  void Finish() {
    Sink sink = sink_;
    if (!window_.gap) window_.Add(kGap, sink);
    sink_ = sink;
  }

 private:
  struct Window {
    std::uint64_t g1 = kGap, g2 = 0, g3 = 0;
    bool gap = true;

    void Add(std::uint64_t c, Sink& sink) {
      std::uint64_t code = (g3 << 16) | c;
      g3 = (g2 << 16) | c;
      g2 = (g1 << 16) | c;
      g1 = c;
      sink(code);
    }
    void Char(std::uint32_t info, Sink& sink) {
      if (info & kLetter) {
        if constexpr (requires { sink.Letter(info >> kScriptShift); }) {
          sink.Letter(info >> kScriptShift);
        }
        std::uint64_t c = info & kValueMask;
        if (info & kHan) {
          sink(c);
          if (!gap) Add(kGap, sink);
          gap = true;
        } else {
          Add(c, sink);
          gap = false;
        }
      } else if (!gap) {
        Add(kGap, sink);
        gap = true;
      }
    }
  };

  Sink& sink_;
  const std::uint32_t* bmp_;
  Window window_;
};

// Codes a whole string.
template <class Sink>
void CodeText(const char* data, std::size_t size, Sink& sink) {
  Coder<Sink> coder(sink);
  auto* p = reinterpret_cast<const unsigned char*>(data);
  coder.Feed(p, p + size, true);
  coder.Finish();
}

// Codes everything `source` yields, reading it in chunks of 4096 bytes.
template <class Sink>
void CodeSource(ByteSource& source, Sink& sink) {
  constexpr std::size_t kChunk = 4096;
  Coder<Sink> coder(sink);
  char buf[kChunk + 4];
  std::size_t carry = 0;  // bytes of a sequence cut short by the last chunk
  auto* base = reinterpret_cast<const unsigned char*>(buf);
  for (;;) {
    std::size_t n = source.Read(std::span<char>(buf + carry, kChunk));
    if (n == 0) break;
    const unsigned char* end = base + carry + n;
    const unsigned char* rest = coder.Feed(base, end, false);
    carry = static_cast<std::size_t>(end - rest);
    std::memmove(buf, rest, carry);
  }
  coder.Feed(base, base + carry, true);
  coder.Finish();
}

}  // namespace lexora::lang::internal

#endif  // LEXORA_LANG_CODER_H_
