#include "text/html_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace lexora::text {
namespace {

ParseResult ParseOne(std::string_view html) {
  Parser p;
  std::vector<ParseResult> r = p.Parse(html);
  EXPECT_EQ(r.size(), 1u);
  return r.empty() ? ParseResult{} : std::move(r.front());
}

using List = std::vector<std::string>;

struct Case {
  std::string html;
  std::string text;
  List links = {};
  List images = {};
  List iframes = {};
};

// The rules of the text, the blocks and the address lists, one row each.
TEST(Parser, ExtractsTextAndAddresses) {
  const std::vector<Case> cases = {
      {"<p>Hello <b>world</b></p>", "Hello world\n\n"},
      {"Hello<b>world</b>", "Hello world"},
      {"extra<wbr>ordinary", "extraordinary"},
      {"<h1>Title</h1><p>Text</p>", "\n\nTitle\n\nText\n\n"},
      {"a<br>b<br/>c", "a\n\nb\n\nc"},
      {"<li>a</li><li>b</li>", "a b"},
      {"<p>x<script>var a;</script>y</p>", "x y\n\n"},
      {"<del>old</del>new", "new"},
      {"AT&amp;T", "AT&T"},
      {"&nbsp;x&nbsp;", "x"},
      {"co&shy;operate", "cooperate"},
      {"<a href=#top>x</a>", "x"},
      {"<a href=mailto:x></a><a href=javascript:go()></a><a href></a>"
       "<a href=javascript:void(0);></a><a href=#></a>",
       ""},
      {"<a href=MAILTO:x>", "", {"MAILTO:x"}},
      {"<a href=/b></a><a href=/a></a><a href=/b></a>", "", {"/a", "/b"}},
      {"<img src>", "", {}, {""}},
      {"<iframe src=f></iframe>after", "after", {}, {}, {"f"}},
      {"</script>x", "x"},
      {"", ""},
      // Addresses inside skipped elements count; their text does not.
      {"<form><a href=in>t</a><img src=i.png></form>", "", {"in"}, {"i.png"}},
      // Raw text: no tags inside script, style, title, iframe, noscript.
      {"<title>T <b>x</b></title><style>p{}</style><noscript><p>n</p></noscript>ok", "ok"},
      {"<textarea>a<b>c</textarea>", "a<b>c"},
      // Headings add a break even inside skipped content.
      {"<del><h2>x</h2></del>y", "\n\ny"},
      // Runs are trimmed of Unicode white space; inner white space stays.
      {"<p>  a \n b\xE3\x80\x80</p>\xC2\x85z", "a \n b\n\nz"},
      {"<span>a</span><div>b</div><ol><li>c</ol><ul><li>d</ul><table><td>e</td><td>f</td></table>",
       "a\n\nb\n\nc\n\nd\n\ne\n\nf\n\n"},
      {"<br><br>a<br><br>b", "a\n\nb"},
      {"a<!-- c -->b<!DOCTYPE html>c", "a b c"},
      {"<s>x</s><strike>y</strike><select><option>o</select><svg><text>t</text></svg>z", "z"},
      {"<audio>a</audio><video>v</video>ok", "ok"},
      {"<meta content=x><link href=y>text", "text"},
      {"a<p>\xC2\xAD</p>x", "a \n\nx"},  // a run of one soft hyphen still takes a space
  };
  for (const Case& c : cases) {
    const ParseResult r = ParseOne(c.html);
    EXPECT_EQ(r.text, c.text) << "input: " << c.html;
    EXPECT_EQ(r.links, c.links) << "input: " << c.html;
    EXPECT_EQ(r.images, c.images) << "input: " << c.html;
    EXPECT_EQ(r.iframes, c.iframes) << "input: " << c.html;
  }
}

// A void "source" closes nothing and skips nothing; "th" ends a block like
// "td"; an option without its end tag keeps its select skipped.
TEST(Parser, DoesNotLetVoidElementsSwallowTheDocument) {
  EXPECT_EQ(ParseOne("<picture><source srcset=a.webp><img src=a.png></picture>text").text, "text");
  EXPECT_EQ(ParseOne("<video><source src=v.mp4></video>after").text, "after");
  EXPECT_EQ(ParseOne("<source/>after").text, "after");
  EXPECT_EQ(ParseOne("<tr><th>a</th><th>b</th></tr>").text, "a\n\nb\n\n");
  EXPECT_EQ(ParseOne("<select><option>a<option>b</select>after").text, "after");
  EXPECT_EQ(ParseOne("<del><s>x</del>y").text, "y");
  EXPECT_EQ(ParseOne("</del><del>x</s>y</del>z").text, "z");
}

// A run longer than one tokenizer piece is trimmed and joined as a whole,
// with white space and soft hyphens falling on the piece boundaries.
TEST(Parser, TreatsLongRunsAsOne) {
  for (const std::size_t pad : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
    std::string run(pad, 'x');
    while (run.size() < 3 * HtmlTokenizer::kMaxTextPiece) run += "ab \n\xC2\xA0\xC2\xAD ";
    const std::string spaces(HtmlTokenizer::kMaxTextPiece + 17, ' ');
    const std::string html = "<b>a</b>" + spaces + run + spaces + "<b>z</b>" + spaces;
    std::string body = run;  // trimmed: the soft hyphen is no white space
    while (body.back() == ' ') body.pop_back();
    std::string expected_body;
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body.compare(i, 2, "\xC2\xAD") == 0) {
        ++i;
        continue;
      }
      expected_body.push_back(body[i]);
    }
    const std::string text = ParseOne(html).text;
    const std::string expected = "a " + expected_body + " z";
    const auto diff = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end());
    EXPECT_TRUE(text == expected) << "pad " << pad << ": sizes " << text.size() << " and "
                                  << expected.size() << ", first difference at byte "
                                  << (diff.first - text.begin());
  }
}

TEST(Parser, ParsesStreamsAndStartsCleanEachTime) {
  Parser p;
  std::istringstream in("<a href=/x>one</a><script>");
  const std::vector<ParseResult> first = p.Parse(in);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].text, "one");
  EXPECT_EQ(first[0].links, List{"/x"});
  const std::vector<ParseResult> second = p.Parse("two");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].text, "two");
  EXPECT_TRUE(second[0].links.empty());
}

TEST(Parser, ResolvesAgainstABaseWhenGivenOne) {
  Parser p;
  p.SetBaseURL("https://user@example.org:8443/dir/page?q");
  const std::vector<ParseResult> r =
      p.Parse("<a href=/a></a><a href=//cdn.example/b></a><a href=c></a><img src=/i>");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].links, (List{"c", "https://cdn.example/b", "https://example.org/a"}));
  EXPECT_EQ(r[0].images, List{"https://example.org/i"});
}

// Broken and hostile documents: no crash, and the text is never longer
// than three bytes per input byte (U+FFFD for an ill-formed byte).
TEST(Parser, SurvivesHostileInput) {
  std::string nested;
  for (int i = 0; i < 100'000; ++i) nested += "<div><s>";
  nested += "deep";
  std::string unclosed;
  for (int i = 0; i < 100'000; ++i) unclosed += "<p>x";
  const std::vector<std::string> inputs = {
      std::string(1 << 20, '<'),
      nested,
      unclosed,
      "<p>text<script>never closed" + std::string(1 << 20, 'x'),
      "<!-- never closed" + std::string(1 << 20, '-'),
      "<a href='" + std::string(1 << 16, 'h'),
      std::string("\xFF\xFE\0\0<p\0>\0\xC0\x80", 12),
      "<p>a</p" + std::string(1 << 20, ' '),
  };
  for (const std::string& html : inputs) {
    const ParseResult r = ParseOne(html);
    EXPECT_LE(r.text.size(), 3 * html.size()) << html.substr(0, 40);
  }
  EXPECT_EQ(ParseOne(std::string(1 << 20, '<')).text, std::string(1 << 20, '<'));
  EXPECT_EQ(ParseOne(nested).text, "");
  EXPECT_EQ(ParseOne("<p>text<script>never closed").text, "text");
}

}  // namespace
}  // namespace lexora::text

namespace lexora::text {
namespace {

// The source that each of `words` (found in the text in order) maps back to.
std::vector<std::string> SourceCuts(const std::string& html, const std::vector<std::string>& words,
                                    bool by_stream = false) {
  Parser p;
  p.TrackOffsets(true);
  std::istringstream in(html);
  std::vector<ParseResult> r = by_stream ? p.Parse(in) : p.Parse(html);
  std::vector<std::string> cuts;
  std::size_t from = 0;
  for (const std::string& w : words) {
    const std::size_t at = r.front().text.find(w, from);
    if (at == std::string::npos) {
      cuts.push_back("<not in \"" + r.front().text + "\">");
      continue;
    }
    from = at + w.size();
    const std::size_t b = r.front().source.Begin(at), e = r.front().source.End(from);
    cuts.push_back(b <= e && e <= html.size() ? html.substr(b, e - b) : "<out of range>");
  }
  return cuts;
}

TEST(Parser, MapsTextBackToTheSource) {
  struct Row {
    std::string html;
    std::vector<std::string> words, cuts;
  };
  const std::vector<Row> rows = {
      {"<p>Москва</p><p>и Тверь</p>", {"Москва", "Тверь"}, {"Москва", "Тверь"}},
      // References map as a whole, inside a word too; a tag inside a stretch
      // is part of its source.
      {"AT&amp;T и Мос&#x43a;ва", {"AT&T", "Москва"}, {"AT&amp;T", "Мос&#x43a;ва"}},
      {"<i>Владимир</i> <b>Путин</b>", {"Владимир Путин"}, {"Владимир</i> <b>Путин"}},
      // Soft hyphens are dropped from the text, kept in the source.
      {"Пу&shy;тин и Пес\u00ADков", {"Путин", "Песков"}, {"Пу&shy;тин", "Пес\u00ADков"}},
      // CR LF, ill-formed bytes and skipped elements before the words.
      {"<title>Тверь</title>a\r\nb\r\n\xFF\xFE Тверь <script>Тверь</script>Тверь",
       {"b", "Тверь", "Тверь"},
       {"b", "Тверь", "Тверь"}},
      {"\xC3 \r\r\n&lt;Ok&gt;", {"<Ok>"}, {"&lt;Ok&gt;"}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SourceCuts(r.html, r.words), r.cuts) << r.html;
    EXPECT_EQ(SourceCuts(r.html, r.words, true), r.cuts) << r.html;
  }
}

TEST(Parser, MapsTextBackAcrossPiecesAndReads) {
  // Text longer than a tokenizer piece and than one read of the input.
  std::string html = "<p>";
  for (int i = 0; i < 30000; ++i) html += "слово\r\n";
  html += "Мос&#x43a;ва</p>";
  for (bool stream : {false, true}) {
    EXPECT_EQ(SourceCuts(html, {"Москва"}, stream), std::vector<std::string>{"Мос&#x43a;ва"});
  }
}

}  // namespace
}  // namespace lexora::text
