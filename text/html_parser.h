#ifndef LEXORA_TEXT_HTML_PARSER_H_
#define LEXORA_TEXT_HTML_PARSER_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/html_tokenizer.h"

namespace lexora::text {

// Where the text of a parse stands in the HTML source (a parse that tracks
// offsets): the offsets of the source where a stretch of the text begins
// and ends. A character reference maps as a whole ("&amp;" for "&"); text
// the parse adds (the space or blank line between runs and blocks) maps to
// where the source text before it ends.
class SourceMap {
 public:
  // The source offset where the text byte `at` begins.
  std::size_t Begin(std::size_t at) const;
  // The source offset where the text that ends before byte `end` ends.
  std::size_t End(std::size_t end) const;

 private:
  friend class Parser;
  std::vector<TextOrigin> origins_;  // text_at into the parsed text
  OffsetAnchors anchors_;
};

// What a parse gives: the plain text of a document and the addresses it
// refers to, each list free of repeats and sorted in byte order.
struct ParseResult {
  std::string text;
  std::vector<std::string> links;    // "href" of "a", without in-page, mail and script links
  std::vector<std::string> images;   // "src" of "img"
  std::vector<std::string> iframes;  // "src" of "iframe"
  SourceMap source;                  // empty unless offsets are tracked
};

// Turns an HTML document into plain text, in one streaming pass.
//
// The text keeps the readable prose: the content of scripts, styles, forms,
// media, struck-out text and the like is dropped; blocks (paragraphs,
// divisions, lists, table cells, headings, line breaks) are separated by a
// blank line; separate runs of text within a block are joined by one
// space; each run is trimmed of white space at both ends; soft hyphens are
// removed. Memory is bounded by the text and addresses kept.
//
// A parser may parse several documents one after another, each from a clean
// state; it is used by one thread at a time.
class Parser {
 public:
  Parser() = default;

  // Parses the whole document; the list always holds exactly one result.
  // A parse does not fail: malformed HTML is read as a browser would read
  // it, and a read error ends the document like its end.
  std::vector<ParseResult> Parse(std::string_view html);
  std::vector<ParseResult> Parse(std::istream& in);
  std::vector<ParseResult> Parse(HtmlReader read);

  // Resolves addresses beginning with "/" against `url` (scheme and host,
  // the port dropped); empty, the addresses stay as written (the default).
  void SetBaseURL(std::string_view url);

  // Fills ParseResult::source (off by default; costs memory per stretch of
  // text).
  void TrackOffsets(bool on) { track_offsets_ = on; }

 private:
  std::vector<ParseResult> Run(HtmlTokenizer& tokenizer);
  void OnStartTag(std::string_view name, std::span<const HtmlAttribute> attributes);
  void OnCloseTag(std::string_view name);
  void CloseSkipped(std::uint8_t index);
  void OnText(std::string_view piece);
  void EndRun();
  void Break();
  void AppendContent(std::string_view s);
  void AppendPiece(std::string_view s);
  std::string PrepareURL(const std::string& s) const;
  std::vector<std::string> Sorted(const std::unordered_set<std::string>& set, bool links) const;

  std::unordered_set<std::string> links_;
  std::unordered_set<std::string> iframes_;
  std::unordered_set<std::string> images_;
  // The skipped elements open now, innermost last (indexes into the tag
  // table), and how many of each are open. Its size is the skip depth.
  std::vector<std::uint8_t> skipped_open_;
  std::vector<std::uint32_t> skipped_count_;
  std::string text_buf_;
  std::string base_scheme_;
  std::string base_host_;
  bool at_break_ = true;
  // Within one run of text (adjacent text pieces): whether its first
  // non-blank character was seen, and the white space held back after the
  // last one (dropped if the run ends there).
  bool run_started_ = false;
  std::string held_space_;
  bool track_offsets_ = false;
  std::string_view piece_;                  // the kText token being read
  std::span<const TextOrigin> piece_origins_;
  std::vector<TextOrigin> origins_;
};

}  // namespace lexora::text

#endif  // LEXORA_TEXT_HTML_PARSER_H_
