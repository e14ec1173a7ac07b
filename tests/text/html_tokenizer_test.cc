/*
 * Checks the HTML tokenizer by pulling tokens from it until the end kind comes and comparing what
 * came out with expected values. Most tests flatten the whole token stream into one string through
 * the Dump helpers, so a row in a table is just input and expected output. The others call Next
 * themselves, because they look at state between tokens: the accessors after each kind, the size
 * of single text pieces, or counts too large to write out. Accessors describe the token that the
 * latest Next returned, so each is read before the following call.
 */
#include "text/html_tokenizer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace lexora::text {
namespace {

// One line per token: T:text, S:name a=v ..., /:name (self-closing),
// E:name, C:comment, D:name; adjacent text pieces are joined.
std::string Dump(HtmlTokenizer& t) {
  std::string out;
  HtmlTokenKind last = HtmlTokenKind::kEnd;
  for (HtmlTokenKind k = t.Next(); k != HtmlTokenKind::kEnd; k = t.Next()) {
    // A continued piece gets neither separator nor prefix, so expected strings do not depend on
    // where the tokenizer cuts text: pieces "ab" and "cd" print as T:abcd. `last` needs no update
    // here, being kText already.
    if (k == HtmlTokenKind::kText && last == HtmlTokenKind::kText) {
      out.append(t.Text());
      continue;
    }
    if (!out.empty()) out.push_back('|');
    last = k;
    switch (k) {
      case HtmlTokenKind::kText:
        out += "T:" + std::string(t.Text());
        break;
      case HtmlTokenKind::kStartTag:
      case HtmlTokenKind::kSelfClosingTag:
        out += (k == HtmlTokenKind::kStartTag ? "S:" : "/:") + std::string(t.TagName());
        for (const HtmlAttribute& a : t.Attributes()) {
          out += " " + std::string(a.name) + "=" + std::string(a.value);
        }
        break;
      case HtmlTokenKind::kEndTag:
        out += "E:" + std::string(t.TagName());
        break;
      case HtmlTokenKind::kComment:
        out += "C:" + std::string(t.Text());
        break;
      case HtmlTokenKind::kDoctype:
        // A doctype without a name prints as D:-, which keeps it apart from one whose name is
        // empty.
        out += "D:" + std::string(t.Doctype().name.value_or("-"));
        break;
      case HtmlTokenKind::kEnd:
        break;
    }
  }
  return out;
}

std::string Dump(std::string_view html, HtmlTokenizerOptions options = {}) {
  HtmlTokenizer t(html, options);
  return Dump(t);
}

// std::string rather than char pointers, since one row holds NUL bytes and passes explicit lengths
// to keep them.
struct Case {
  std::string html;
  std::string tokens;
};

// The content switches after special start tags, and input a document
// parser would see, broken input included.
TEST(HtmlTokenizer, TokenizesDocuments) {
  // Literals such as "a\xFF" "b" are split because a hex escape would otherwise take the following
  // b as another digit.
  const std::vector<Case> cases = {
      {"<p class=a>Hi <b>there</b></p>", "S:p class=a|T:Hi |S:b|T:there|E:b|E:p"},
      {"<A HREF=X Href=Y>", "S:a href=X"},
      {"<title>a<b>&amp;</title>x", "S:title|T:a<b>&|E:title|T:x"},
      {"<textarea>&lt;/textarea></textarea>", "S:textarea|T:</textarea>|E:textarea"},
      {"<script>if (a<b) x='</p>'</script>", "S:script|T:if (a<b) x='</p>'|E:script"},
      {"<script><!--<script></script>--></script>x",
       "S:script|T:<!--<script></script>-->|E:script|T:x"},
      {"<style>p{}</style >", "S:style|T:p{}|E:style"},
      {"<iframe><p>x</iframe>", "S:iframe|T:<p>x|E:iframe"},
      {"<noscript><p>x</p></noscript>", "S:noscript|T:<p>x</p>|E:noscript"},
      {"<xmp>&amp;</xmp>", "S:xmp|T:&amp;|E:xmp"},
      {"<plaintext></plaintext><b>", "S:plaintext|T:</plaintext><b>"},
      {"<script/>x<b>", "/:script|T:x|S:b"},
      {"<br/><img src=a />", "/:br|/:img src=a"},
      {"<a href='?a=1&amp=2&copy=3&lt;'>", "S:a href=?a=1&amp=2&copy=3<"},
      {"&notit; &notin; &#x41;&#65 &#0; &#x80; &bogus;",
       "T:\xC2\xACit; \xE2\x88\x89 AA \xEF\xBF\xBD \xE2\x82\xAC &bogus;"},
      {"<!DOCTYPE html><!-- c --><?php x ?><![CDATA[d]]>", "D:html|C: c |C:?php x ?|C:[CDATA[d]]"},
      {"a\r\nb\rc", "T:a\nb\nc"},
      {std::string("a\0b<p\0>", 7), std::string("T:a\0b|S:p\xEF\xBF\xBD", 12)},
      {"a\xFF"
       "b\xE2\x82",
       "T:a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"\xED\xA0\x80\xF4\x90\x80\x80", std::string(21, 'x')},  // replaced below
      {"<", "T:<"},
      {"</", "T:</"},
      {"<a", ""},
      {"<div class='x", ""},
      {"<!-- open", "C: open"},
      {"<script>open", "S:script|T:open"},
      {"<title>a</tit", "S:title|T:a</tit"},
      {"<a b=1 b=2 c d=3 c=4>", "S:a b=1 c= d=3"},
      {"</p a=1>", "E:p"},
  };
  // Copied, not referenced: the table is const and one row's expectation is rewritten below.
  for (Case c : cases) {
    if (c.tokens == std::string(21, 'x')) {
      // Surrogate bytes and a code point past U+10FFFF: one U+FFFD for
      // each byte, none of them a valid start.
      c.tokens = "T:";
      // Three surrogate bytes plus four bytes of the too large code point make seven replacements.
      for (int i = 0; i < 7; ++i) c.tokens += "\xEF\xBF\xBD";
    }
    EXPECT_EQ(Dump(c.html), c.tokens) << "input: " << c.html;
  }
}

TEST(HtmlTokenizer, StaysInDataStateWhenSwitchingIsOff) {
  EXPECT_EQ(Dump("<title>a<b>x</b></title>", {.switch_content = false}),
            "S:title|T:a|S:b|T:x|E:b|E:title");
  // Dropping comments empties their text but the token still arrives, hence C: and not an empty
  // dump.
  EXPECT_EQ(Dump("<!--secret-->", {.keep_comments = false}), "C:");
}

// Tag accessors answer only for tags: after an unfinished tag at the end
// the text before it must not show the dropped tag's parts.
TEST(HtmlTokenizer, TagAccessorsAreEmptyForOtherTokens) {
  HtmlTokenizer t("<p a=1>x<b c='unfinished");
  ASSERT_EQ(t.Next(), HtmlTokenKind::kStartTag);
  ASSERT_EQ(t.Next(), HtmlTokenKind::kText);
  EXPECT_EQ(t.TagName(), "");
  EXPECT_TRUE(t.Attributes().empty());
  EXPECT_EQ(t.Next(), HtmlTokenKind::kEnd);
  EXPECT_TRUE(t.Attributes().empty());
}

TEST(HtmlTokenizer, ReadsStreams) {
  std::istringstream in("<p>one</p>two");
  HtmlTokenizer t(in);
  EXPECT_EQ(Dump(t), "S:p|T:one|E:p|T:two");
  // The second tokenizer shares the stream, so it starts at the end; asking twice shows that the
  // end repeats.
  HtmlTokenizer again(in);  // the stream is exhausted
  EXPECT_EQ(again.Next(), HtmlTokenKind::kEnd);
  EXPECT_EQ(again.Next(), HtmlTokenKind::kEnd);
}

// Long text comes in bounded pieces cut between characters; joined they
// are the text.
TEST(HtmlTokenizer, SplitsLongTextBetweenCharacters) {
  std::string text;
  while (text.size() < 1'000'000) text += "слово\xC2\xAD ";
  // Script content is raw text, so nothing is decoded and the joined pieces can be compared with
  // the source byte for byte.
  const std::string html = "<script>" + text + "</script>";
  HtmlTokenizer t(html);
  ASSERT_EQ(t.Next(), HtmlTokenKind::kStartTag);
  std::string joined;
  int pieces = 0;
  HtmlTokenKind k;
  while ((k = t.Next()) == HtmlTokenKind::kText) {
    const std::string_view piece = t.Text();
    ASSERT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), HtmlTokenizer::kMaxTextPiece + 256 * 1024);
    // UTF-8 continuation bytes have 10 as their top bits: 0x81 & 0xC0 gives 0x80 and fails, while
    // the lead byte 0xD1 gives 0xC0 and passes.
    EXPECT_NE(static_cast<unsigned char>(piece.front()) & 0xC0, 0x80) << "cut inside a character";
    joined.append(piece);
    ++pieces;
  }
  EXPECT_EQ(k, HtmlTokenKind::kEndTag);
  EXPECT_GT(pieces, 4);
  EXPECT_EQ(joined, text);
}

// Hostile input: each runs in linear time, and what comes out is bounded
// by what went in.
TEST(HtmlTokenizer, SurvivesHostileInput) {
  const std::string lt(1 << 20, '<');
  EXPECT_EQ(Dump(lt), "T:" + lt);

  std::string attrs = "<a";
  for (int i = 0; i < 100'000; ++i)
    attrs += " x" + std::to_string(i % 1000) + "=" + std::to_string(i);
  attrs += ">";
  // The braces matter: with parentheses around attrs this line would declare a function.
  HtmlTokenizer many(std::string_view{attrs});
  ASSERT_EQ(many.Next(), HtmlTokenKind::kStartTag);
  EXPECT_EQ(many.Attributes().size(), 1000u);
  // The first of equal names wins: x999 first appears at i = 999, and its later values, from 1999
  // on, are dropped.
  EXPECT_EQ(many.Attributes()[999].value, "999");

  EXPECT_EQ(Dump("&#" + std::string(1 << 20, '0') + "65;"), "T:A");
  // The number exceeds any integer type, so it must not wrap round into a valid code point.
  EXPECT_EQ(Dump("&#x" + std::string(1 << 20, 'f') + ";"), "T:\xEF\xBF\xBD");
  // The last two dashes count as the start of the closing mark and are left out: five dashes after
  // the opening would give three.
  EXPECT_EQ(Dump("<!--" + std::string(1 << 20, '-')), "C:" + std::string((1 << 20) - 2, '-'));
  EXPECT_EQ(Dump("<title></" + std::string(1 << 20, 'x')),
            "S:title|T:</" + std::string(1 << 20, 'x'));

  std::string nested;
  for (int i = 0; i < 100'000; ++i) nested += "<div><span>";
  HtmlTokenizer deep(std::string_view{nested});
  int tags = 0;
  while (deep.Next() == HtmlTokenKind::kStartTag) ++tags;
  // The loop stops at the first token of another kind, so the full count also shows that nothing
  // came between the tags.
  EXPECT_EQ(tags, 200'000);
}

}  // namespace
}  // namespace lexora::text
