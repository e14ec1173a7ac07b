#ifndef LEXORA_TEXT_HTML_TOKENIZER_H_
#define LEXORA_TEXT_HTML_TOKENIZER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lexora::text {

// Reads up to `size` bytes into `buffer`; returns how many it read, 0 at the
// end of the input (a read error counts as the end).
using HtmlReader = std::function<std::size_t(char* buffer, std::size_t size)>;

enum class HtmlTokenKind : std::uint8_t {
  kText,            // character data, references decoded
  kStartTag,        // name and attributes
  kEndTag,          // name only
  kSelfClosingTag,  // a start tag written "<name ... />"
  kComment,         // comment text
  kDoctype,         // see HtmlDoctype
  kEnd,             // the input is exhausted; returned from then on
};

// The states a tokenizer may start in; the content model of an element
// whose start tag came before the text being tokenized.
enum class HtmlContent : std::uint8_t {
  kData,
  kRcdata,
  kRawtext,
  kScriptData,
  kPlaintext,
  kCdataSection,
};

struct HtmlAttribute {
  std::string_view name;   // ASCII lower case
  std::string_view value;  // character references decoded
};

struct HtmlDoctype {
  std::optional<std::string_view> name;  // ASCII lower case
  std::optional<std::string_view> public_id;
  std::optional<std::string_view> system_id;
  bool force_quirks = false;
};

struct HtmlTokenizerOptions {
  // After the start tag of "title" and "textarea" the text is read as
  // RCDATA, after "style", "xmp", "iframe", "noembed", "noframes" and
  // "noscript" as raw text, after "script" as script data and after
  // "plaintext" as plain text to the end, the way a document parser would
  // switch. A self-closing start tag ("<script/>") does not switch.
  // Off, the tokenizer stays in the data state (the tokenizer alone).
  bool switch_content = true;
  // Keep the text of comments. Off, comments are still tokenized and
  // returned, with empty text, and cost no memory.
  bool keep_comments = true;
  // Tell where the text of kText tokens stands in the input (TextOrigins,
  // SourceOffset). Off, nothing is recorded.
  bool track_offsets = false;
};

// Where a stretch of a kText token's text came from: text bytes
// [text_at, text_at + text_len) are the decoded input bytes [input_at,
// input_at + input_len) (offsets in the decoded stream, see SourceOffset).
// A stretch of equal lengths is the input itself, byte for byte; any other is
// a character reference, read as a whole.
struct TextOrigin {
  std::size_t text_at, text_len, input_at, input_len;
};

// The points (decoded, input) of a tokenizer's input from which the decoded
// stream and the input as given run byte for byte, in order, from (0, 0).
// The two differ where CR LF became LF and where ill-formed bytes became
// U+FFFD.
using OffsetAnchors = std::vector<std::pair<std::size_t, std::size_t>>;

// The input offset of decoded stream offset `decoded`; the inner bytes of a
// U+FFFD that stands for ill-formed bytes map to the end of those bytes.
std::size_t InputOffset(const OffsetAnchors& anchors, std::size_t decoded);

// A streaming HTML tokenizer: the tokenization rules of the HTML standard,
// without tree construction and without reporting parse errors.
//
// Input is read in chunks through an HtmlReader and preprocessed the
// standard way: decoded as UTF-8 with every ill-formed sequence replaced by
// U+FFFD (so all output is well-formed UTF-8), CR LF and lone CR turned
// into LF. Memory use is bounded by the largest token kept, not by the
// document: a long run of text is returned as several kText tokens, each
// at most about kMaxTextPiece bytes and cut between characters; adjacent
// kText tokens (no other token between them) belong to one run of text.
//
// Not thread-safe; one tokenizer per document. Views returned by the
// accessors stay valid until the next call of Next().
class HtmlTokenizer {
 public:
  static constexpr std::size_t kMaxTextPiece = 64 * 1024;

  explicit HtmlTokenizer(HtmlReader read, HtmlTokenizerOptions options = {});
  // Tokenizes `document`, which must outlive the tokenizer.
  explicit HtmlTokenizer(std::string_view document, HtmlTokenizerOptions options = {});
  explicit HtmlTokenizer(const char* document, HtmlTokenizerOptions options = {})
      : HtmlTokenizer(std::string_view(document), options) {}
  // A temporary would be gone before the first read.
  explicit HtmlTokenizer(std::string&& document, HtmlTokenizerOptions options = {}) = delete;
  // Reads `in` (kept by reference) until its end or first failure.
  explicit HtmlTokenizer(std::istream& in, HtmlTokenizerOptions options = {});
  ~HtmlTokenizer();

  HtmlTokenizer(const HtmlTokenizer&) = delete;
  HtmlTokenizer& operator=(const HtmlTokenizer&) = delete;

  // Before the first Next(): the state to start in, and the name of the
  // start tag taken as the last one emitted (an end tag of that name ends
  // RCDATA, raw text and script data).
  void SetContent(HtmlContent content);
  void SetLastStartTag(std::string_view name);

  HtmlTokenKind Next();

  // kText: the text; kComment: the comment.
  std::string_view Text() const;
  // kStartTag, kEndTag, kSelfClosingTag; empty for other tokens.
  std::string_view TagName() const { return IsTag() ? std::string_view(tag_name_) : ""; }
  // kStartTag, kSelfClosingTag: the attributes in document order, the
  // later ones of a repeated name dropped. Empty for other tokens.
  std::span<const HtmlAttribute> Attributes() const {
    return IsTag() ? std::span<const HtmlAttribute>(attributes_) : std::span<const HtmlAttribute>();
  }
  // kDoctype.
  HtmlDoctype Doctype() const;

  // With track_offsets, kText: where the stretches of Text() came from, in
  // text order. Text read outside data and RCDATA (raw text, script data, a
  // "<" or NUL kept as text) has no stretch.
  std::span<const TextOrigin> TextOrigins() const { return out_origins_; }
  // With track_offsets: how decoded stream offsets map to the input read so
  // far (see InputOffset).
  const OffsetAnchors& Anchors() const { return anchors_; }

 private:
  enum class State : std::uint8_t;
  struct AttrSpan {
    std::uint32_t name_at, name_len, value_at, value_len;
  };

  bool IsTag() const {
    return returned_ == HtmlTokenKind::kStartTag || returned_ == HtmlTokenKind::kEndTag ||
           returned_ == HtmlTokenKind::kSelfClosingTag;
  }
  bool Fill();
  bool Ensure(std::size_t n);
  void Decode(const unsigned char* s, std::size_t n, bool at_end);
  HtmlTokenKind Run();
  HtmlTokenKind Deliver(HtmlTokenKind kind);
  std::optional<HtmlTokenKind> AtEnd();

  void StartTag(bool end);
  void StartAttribute();
  void EndAttributeName();
  void FinishAttribute();
  bool Appropriate() const;
  HtmlTokenKind EmitTag();
  void StartComment(std::string_view text);
  void AddComment(std::string_view s) {
    if (options_.keep_comments) comment_.append(s);
  }
  void AddComment(char c) {
    if (options_.keep_comments) comment_.push_back(c);
  }
  void NewDoctype();
  void CharacterReference(bool in_attribute);
  void Anchor(const char* out, std::size_t left);

  HtmlReader read_;
  HtmlTokenizerOptions options_;
  // Decoded input: bytes [pos_, end_) of in_ are not yet consumed.
  std::string in_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::unique_ptr<char[]> raw_;
  std::size_t carry_ = 0;  // bytes of an unfinished UTF-8 sequence at raw_ + 4 - carry_
  bool input_done_ = false;
  bool after_cr_ = false;

  State state_;
  State return_state_;  // of a character reference
  bool done_ = false;
  std::optional<HtmlTokenKind> pending_;  // a token held back behind text
  HtmlTokenKind returned_ = HtmlTokenKind::kEnd;

  std::string text_;
  std::string out_text_;
  std::string temp_;
  std::string last_start_tag_;

  bool end_tag_ = false;
  bool self_closing_ = false;
  std::string tag_name_;
  std::string attr_buf_;
  std::vector<AttrSpan> attr_spans_;
  bool attr_open_ = false;
  bool attr_dropped_ = false;
  std::unordered_set<std::string> attr_names_;  // once a tag has many attributes
  std::vector<HtmlAttribute> attributes_;

  // Offsets (track_offsets): the decoded stream offset of in_[0], the input
  // bytes read so far, and the points (decoded, input) from which the two
  // streams run byte for byte, in order.
  std::size_t decoded_base_ = 0;
  std::size_t raw_read_ = 0;
  OffsetAnchors anchors_{{0, 0}};
  std::vector<TextOrigin> origins_, out_origins_;
  void AddOrigin(std::size_t text_at, std::size_t input_at, std::size_t input_len) {
    if (options_.track_offsets && text_.size() > text_at) {
      origins_.push_back({text_at, text_.size() - text_at, input_at, input_len});
    }
  }

  std::string comment_;
  std::string doctype_name_, public_id_, system_id_;
  bool has_doctype_name_ = false, has_public_id_ = false, has_system_id_ = false;
  bool force_quirks_ = false;
};

}  // namespace lexora::text

#endif  // LEXORA_TEXT_HTML_TOKENIZER_H_
