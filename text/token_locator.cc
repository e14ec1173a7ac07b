#include "text/token_locator.h"

#include "text/char_class.h"
#include "text/utf8.h"

namespace lexora::text {

namespace {

using internal::CharInfo;

// The normalised character at `i` of `s`, as the tokenizer reads it, and its
// length in bytes.
CharInfo Read(const internal::CharTable& table, std::string_view s, std::size_t i, std::size_t* len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    *len = 1;
    return table.low[b0];
  }
  const char32_t cp = DecodeUtf8(s, i, len);
  // U+FFFD itself takes three bytes in UTF-8, so length 1 marks an invalid byte.
  if (cp == 0xFFFD && *len == 1) return internal::kReplacement;
  return cp < internal::kTableSize ? table.low[cp] : internal::Describe(cp, false);
}

// Whether the n bytes (a character, 1 to 4) at a and b are the same: a call
// to memcmp costs more than the compare for so few.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<TokenLocator::Range> TokenLocator::Next(std::string_view token) {
  if (lost_ || token.empty()) return std::nullopt;
  const internal::CharTable& table = internal::LowerCaseTable();
  for (std::size_t at = pos_; at < text_.size();) {
    std::size_t i = at, k = 0, first = 0;
    while (k < token.size() && i < text_.size()) {
      std::size_t len;
      const CharInfo c = Read(table, text_, i, &len);
      if (i == at) first = len;
      if (token.size() - k < c.len || !SameBytes(token.data() + k, c.utf8, c.len)) break;
      k += c.len;
      i += len;
    }
    if (k == token.size()) {
      pos_ = i;
      return Range{at, i};
    }
    if (first == 0) Read(table, text_, at, &first);
    at += first;
  }
  lost_ = true;
  return std::nullopt;
}

}  // namespace lexora::text
