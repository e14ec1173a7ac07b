#include "word/number.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace lexora::word {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f'); }

// Case-insensitive length of the common prefix of s and word.
std::size_t CommonPrefix(std::string_view s, std::string_view word) {
  std::size_t n = 0;
  while (n < s.size() && n < word.size() && Lower(s[n]) == word[n]) ++n;
  return n;
}

// inf, infinity (signed) and nan (unsigned), the whole string.
std::optional<double> Special(std::string_view s) {
  double sign = 1;
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    sign = body[0] == '-' ? -1 : 1;
    body.remove_prefix(1);
  } else if (CommonPrefix(body, "nan") == 3 && body.size() == 3) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const std::size_t n = CommonPrefix(body, "infinity");
  if ((n == 3 && body.size() == 3) || (n == 8 && body.size() == 8)) {
    return sign * std::numeric_limits<double>::infinity();
  }
  return std::nullopt;
}

// Underscores may only stand between digits, or between the base prefix and
// a digit. s holds the literal with its sign.
bool UnderscoresOk(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! other
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && Lower(s[1]) == 'x') {
    i = 2;
    saw = '0';
    hex = true;
  }
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i]) || (hex && IsHex(s[i]))) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// The syntax check; true when the whole of s is a literal.
bool Syntax(std::string_view s) {
  std::size_t i = 0;
  bool underscores = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool hex = false;
  if (i + 2 < s.size() && s[i] == '0' && Lower(s[i + 1]) == 'x') {
    hex = true;
    i += 2;
  }
  bool dot = false;
  bool digits = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_') {
      underscores = true;
    } else if (c == '.') {
      if (dot) break;
      dot = true;
    } else if (IsDigit(c) || (hex && IsHex(c))) {
      digits = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < s.size() && Lower(s[i]) == (hex ? 'p' : 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !IsDigit(s[i])) return false;
    for (; i < s.size() && (IsDigit(s[i]) || s[i] == '_'); ++i) {
      if (s[i] == '_') underscores = true;
    }
  } else if (hex) {
    return false;  // a hexadecimal literal needs its exponent
  }
  if (i != s.size()) return false;
  return !underscores || UnderscoresOk(s);
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

std::optional<double> ParseFloatLiteral(std::string_view s) {
  // Every literal begins with an ASCII sign, dot, digit or letter: words of
  // other scripts are turned away at their first byte.
  if (s.empty() || static_cast<unsigned char>(s[0]) >= 0x80) return std::nullopt;
  if (auto special = Special(s)) return special;
  if (!Syntax(s)) return std::nullopt;
  std::string digits;
  digits.reserve(s.size());
  for (char c : s) {
    if (c != '_') digits += c;
  }
  const double value = strtod_l(digits.c_str(), nullptr, CLocale());
  if (std::isinf(value)) return std::nullopt;  // out of range
  return value;
}

}  // namespace lexora::word
