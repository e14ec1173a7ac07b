// libFuzzer target for the HTML tokenizer and the Parser (build and run:
// scripts/fuzz-html.sh). Checks, on every input:
//  - the token stream does not depend on how the input is cut into reads
//    (whole, and in reads of 1 to 16 bytes chosen by the first input byte);
//  - every text, name and value is well-formed UTF-8;
//  - the Parser's text is at most three bytes per input byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/html_parser.h"
#include "text/html_tokenizer.h"

namespace {

using lexora::text::HtmlTokenizer;
using lexora::text::HtmlTokenKind;

bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if (d < lo || d > hi) return false;
      lo = 0x80;
      hi = 0xBF;
    }
    i += n + 1;
  }
  return true;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Dump(HtmlTokenizer& t) {
  std::string out;
  HtmlTokenKind last = HtmlTokenKind::kEnd;
  for (HtmlTokenKind k = t.Next(); k != HtmlTokenKind::kEnd; k = t.Next()) {
    if (!(k == HtmlTokenKind::kText && last == HtmlTokenKind::kText)) {
      out += '\x01';
      out += static_cast<char>('0' + static_cast<int>(k));
    }
    last = k;
    Check(ValidUtf8(t.Text()) && ValidUtf8(t.TagName()));
    out += t.Text();
    out += t.TagName();
    for (const auto& a : t.Attributes()) {
      Check(ValidUtf8(a.name) && ValidUtf8(a.value));
      out += '\x02';
      out += a.name;
      out += '\x03';
      out += a.value;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 16;
  const bool switching = (data[0] & 0x80) != 0;
  const std::string_view html(reinterpret_cast<const char*>(data + 1), size - 1);

  HtmlTokenizer whole(html, {.switch_content = switching});
  std::size_t at = 0;
  HtmlTokenizer pieces(
      [&](char* buf, std::size_t n) {
        n = std::min({n, step, html.size() - at});
        std::memcpy(buf, html.data() + at, n);
        at += n;
        return n;
      },
      {.switch_content = switching});
  Check(Dump(whole) == Dump(pieces));

  lexora::text::Parser parser;
  const auto results = parser.Parse(html);
  Check(results.size() == 1);
  Check(results[0].text.size() <= 3 * html.size());
  Check(ValidUtf8(results[0].text));
  return 0;
}
