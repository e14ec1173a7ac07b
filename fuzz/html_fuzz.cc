// Fuzz target of the HTML tokenizer and the Parser (bash scripts/fuzz.sh html).
// The first byte picks the read size and whether the tokenizer switches
// content models; the rest is the document. Checks, on every input:
//  - the token stream does not depend on how the input is cut into reads
//    (whole, and in reads of 1 to 16 bytes chosen by the first input byte);
//  - every text, name and value is well-formed UTF-8;
//  - the Parser's text is at most three bytes per input byte;
//  - tracking offsets leaves the text alone, and its source map runs forward
//    within the input (each byte of the text begins no later than it ends).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/html_parser.h"
#include "text/html_tokenizer.h"
#include "text/utf8.h"

namespace {

using lexora::text::HtmlTokenizer;
using lexora::text::HtmlTokenKind;
using lexora::text::IsValidUtf8;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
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
    Check(IsValidUtf8(t.Text()) && IsValidUtf8(t.TagName()),
          "a text or tag name is not valid UTF-8");
    out += t.Text();
    out += t.TagName();
    for (const auto& a : t.Attributes()) {
      Check(IsValidUtf8(a.name) && IsValidUtf8(a.value), "an attribute is not valid UTF-8");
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
  Check(Dump(whole) == Dump(pieces), "reads in pieces give another token stream");

  lexora::text::Parser parser;
  const auto results = parser.Parse(html);
  Check(results.size() == 1, "not one result");
  Check(results[0].text.size() <= 3 * html.size(), "the text is over three bytes per input byte");
  Check(IsValidUtf8(results[0].text), "the text is not valid UTF-8");

  parser.TrackOffsets(true);
  const auto tracked = parser.Parse(html);
  Check(tracked[0].text == results[0].text, "tracking offsets changes the text");
  const lexora::text::SourceMap& map = tracked[0].source;
  std::size_t last = 0;
  for (std::size_t i = 0; i < tracked[0].text.size(); ++i) {
    const std::size_t begin = map.Begin(i), end = map.End(i + 1);
    Check(begin >= last && begin <= end && end <= html.size(), "the source map runs backwards or out");
    last = begin;
  }
  return 0;
}
