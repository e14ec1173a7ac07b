// The HTML tokenizer.
//
// A byte-at-a-time state machine with the states of the tokenization chapter
// of the HTML standard. The input is UTF-8 once decoded, and every decision
// of the machine looks at ASCII bytes only, so it works on bytes: runs of
// other bytes pass through unchanged.
//
// Input. Raw chunks are read into raw_, decoded into in_ (ill-formed UTF-8
// becomes U+FFFD, CR LF and CR become LF) and consumed from pos_. The few
// places that must look ahead (after "<!", after "&", the DOCTYPE keywords)
// call Ensure(n), which moves the unconsumed tail to the front of in_ and
// reads more; nothing else keeps a pointer into in_ across a refill.
//
// Output. Characters are appended to text_; a tag, comment or DOCTYPE is
// built in its own buffers. When a non-text token is complete while text is
// waiting, the text goes out first and the token is held in pending_. Text
// also goes out when it passes kMaxTextPiece, so a megabyte of script costs
// a 64 KiB buffer and a consumer that drops it never holds more.
//
// Character references are handled in one call with look-ahead instead of
// the standard's nine small states: the named ones by a narrowing search of
// the sorted table (the longest name that prefixes the input wins), the
// numeric ones digit by digit with saturation, so "&#" and a million zeros
// cost linear time and no memory.
//
// Cost: every input byte is looked at a bounded number of times; attribute
// names are checked for repeats linearly up to 16 attributes and through a
// hash set after that, so no input is quadratic.

#include "text/html_tokenizer.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "text/html_entities.h"
#include "text/utf8.h"

namespace lexora::text {

// Where the machine stands between two input bytes. It outlives a call to Next(), so a token or a
// chunk may stop anywhere and the next call goes on from there. A state that only hands the
// current byte on changes state_ and leaves pos_ alone. A state that has consumed bytes without
// putting them into text_ yet, such as kRcdataLt for "<", needs its own case in AtEnd(), or those
// bytes vanish when the document stops there.
enum class HtmlTokenizer::State : std::uint8_t {
  kData,
  kRcdata,
  kRawtext,
  kScriptData,
  kPlaintext,
  kTagOpen,
  kEndTagOpen,
  kTagName,
  kRcdataLt,
  kRcdataEndOpen,
  kRcdataEndName,
  kRawtextLt,
  kRawtextEndOpen,
  kRawtextEndName,
  kScriptLt,
  kScriptEndOpen,
  kScriptEndName,
  kScriptEscapeStart,
  kScriptEscapeStartDash,
  kScriptEscaped,
  kScriptEscapedDash,
  kScriptEscapedDashDash,
  kScriptEscapedLt,
  kScriptEscapedEndOpen,
  kScriptEscapedEndName,
  kScriptDoubleEscapeStart,
  kScriptDoubleEscaped,
  kScriptDoubleEscapedDash,
  kScriptDoubleEscapedDashDash,
  kScriptDoubleEscapedLt,
  kScriptDoubleEscapeEnd,
  kBeforeAttrName,
  kAttrName,
  kAfterAttrName,
  kBeforeAttrValue,
  kAttrValueDq,
  kAttrValueSq,
  kAttrValueUnq,
  kAfterAttrValueQuoted,
  kSelfClosingStart,
  kBogusComment,
  kCommentStart,
  kCommentStartDash,
  kComment,
  kCommentLt,
  kCommentLtBang,
  kCommentLtBangDash,
  kCommentLtBangDashDash,
  kCommentEndDash,
  kCommentEnd,
  kCommentEndBang,
  kDoctype,
  kBeforeDoctypeName,
  kDoctypeName,
  kAfterDoctypeName,
  kAfterDoctypePublicKeyword,
  kBeforeDoctypePublicId,
  kDoctypePublicIdDq,
  kDoctypePublicIdSq,
  kAfterDoctypePublicId,
  kBetweenDoctypeIds,
  kAfterDoctypeSystemKeyword,
  kBeforeDoctypeSystemId,
  kDoctypeSystemIdDq,
  kDoctypeSystemIdSq,
  kAfterDoctypeSystemId,
  kBogusDoctype,
  kCdataSection,
  kCdataBracket,
  kCdataEnd,
};

namespace {

// The most that one call of the reader is asked for. raw_ has this size plus 4 bytes in front,
// where Decode() parks a cut sequence.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// With fewer earlier attributes than this, a new name is compared with each of them; from the 17th
// attribute on a hash set takes over.
constexpr std::size_t kLinearAttributeCheck = 16;

constexpr bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\f'; }
constexpr bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsAlpha(char c) { return IsUpper(c) || IsLower(c); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }
constexpr char Lower(char c) { return IsUpper(c) ? static_cast<char>(c + ('a' - 'A')) : c; }

// Gives -1 for a byte that is no hex digit, which CharacterReference() takes as the end of the
// number.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when `s` begins with `upper`, whatever follows it: "doctype html" matches "DOCTYPE".
// `upper` must be in capitals, since only the bytes of `s` are folded, and only ASCII letters are.
bool EqualsNoCase(std::string_view s, std::string_view upper) {
  if (s.size() < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    char c = s[i];
    if (IsLower(c)) c = static_cast<char>(c - ('a' - 'A'));
    if (c != upper[i]) return false;
  }
  return true;
}

// What a numeric reference to a C1 control stands for: the characters of
// windows-1252 at those bytes (0 where the byte is unassigned there).
constexpr char16_t kC1Replacement[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Maps the number of a reference to the character to append. Zero, surrogates and values past
// U+10FFFF become U+FFFD. "&#150;" is 0x96, entry 22 of the table, and gives U+2013; "&#x81;"
// finds a 0 there and stays U+0081.
char32_t NumericReferenceValue(char32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  if (cp >= 0x80 && cp <= 0x9F && kC1Replacement[cp - 0x80] != 0) return kC1Replacement[cp - 0x80];
  return cp;
}

// The longest name of the table that begins `s`, or null. The entries that
// share a prefix of k bytes are one stretch of the sorted table; each step
// narrows the stretch by the next byte.
const NamedReference* MatchNamed(std::string_view s, std::size_t* matched) {
  // `*matched` is written only on a match, so a caller must look at the result first. With
  // "amp;x", step 3 finds "amp", step 4 leaves it behind for the longer "amp;", and step 5 empties
  // the stretch, so the answer is "amp;" with length 4.
  const std::span<const NamedReference> table = NamedReferences();
  const NamedReference* lo = table.data();
  const NamedReference* hi = table.data() + table.size();
  const NamedReference* best = nullptr;
  const std::size_t limit = std::min(s.size(), kMaxNamedReferenceLength);
  for (std::size_t k = 1; k <= limit && lo < hi; ++k) {
    const auto c = static_cast<unsigned char>(s[k - 1]);
    // A name shorter than k counts as below: it is a prefix of the others in the stretch and so
    // sorts before them. Without the size test e.name[k - 1] would read past its end. Bytes are
    // compared unsigned to agree with the byte order of the table.
    auto below = [k, c](const NamedReference& e) {
      return e.name.size() < k || static_cast<unsigned char>(e.name[k - 1]) < c;
    };
    auto not_above = [k, c](const NamedReference& e) {
      return e.name.size() < k || static_cast<unsigned char>(e.name[k - 1]) <= c;
    };
    lo = std::partition_point(lo, hi, below);
    hi = std::partition_point(lo, hi, not_above);
    // A name of exactly k bytes can only be the first of the stretch, as longer names with the
    // same prefix sort after it. A later step overwrites `best`, which makes the longest match
    // win.
    if (lo < hi && lo->name.size() == k) {
      best = lo;
      *matched = k;
    }
  }
  return best;
}

}  // namespace

// The other constructors delegate here with a reader of their own. The 4 bytes before the chunk
// leave room for the at most 3 bytes of an unfinished UTF-8 sequence, so that it and the next
// chunk lie side by side.
HtmlTokenizer::HtmlTokenizer(HtmlReader read, HtmlTokenizerOptions options)
    : read_(std::move(read)),
      options_(options),
      raw_(new char[4 + kChunk]),
      state_(State::kData),
      return_state_(State::kData) {}

// The lambda keeps its own view and shortens it by what it hands out, returning 0 once the view is
// empty. Only the view is copied, so the document's bytes must stay alive while the tokenizer
// reads.
HtmlTokenizer::HtmlTokenizer(std::string_view document, HtmlTokenizerOptions options)
    : HtmlTokenizer(
          [document](char* buffer, std::size_t size) mutable {
            const std::size_t n = std::min(size, document.size());
            std::memcpy(buffer, document.data(), n);
            document.remove_prefix(n);
            return n;
          },
          options) {}

// The stream is held by reference and must outlive the reading.
HtmlTokenizer::HtmlTokenizer(std::istream& in, HtmlTokenizerOptions options)
    : HtmlTokenizer(
          [&in](char* buffer, std::size_t size) -> std::size_t {
            // A last short read sets the stream's fail state yet still delivers gcount() bytes;
            // the call after it stops here and reports the end. A read error looks the same as the
            // end of the document.
            if (!in) return 0;
            in.read(buffer, static_cast<std::streamsize>(size));
            return static_cast<std::size_t>(in.gcount());
          },
          options) {}

HtmlTokenizer::~HtmlTokenizer() = default;

// Replaces the current state, so it belongs before the first Next() or between two calls. After a
// start tag it takes effect right behind the tag, even when the tag was held in pending_, because
// the machine reads nothing while it hands out a held token.
void HtmlTokenizer::SetContent(HtmlContent content) {
  switch (content) {
    case HtmlContent::kData:
      state_ = State::kData;
      break;
    case HtmlContent::kRcdata:
      state_ = State::kRcdata;
      break;
    case HtmlContent::kRawtext:
      state_ = State::kRawtext;
      break;
    case HtmlContent::kScriptData:
      state_ = State::kScriptData;
      break;
    case HtmlContent::kPlaintext:
      state_ = State::kPlaintext;
      break;
    case HtmlContent::kCdataSection:
      state_ = State::kCdataSection;
      break;
  }
}

// For a parse that starts inside an element: Appropriate() accepts no end tag while this name is
// empty. The name must be in lower case, since it is compared with a lower-cased tag name.
void HtmlTokenizer::SetLastStartTag(std::string_view name) { last_start_tag_ = name; }

// returned_ decides which buffer is meant, not what was parsed last: a finished comment may
// already sit in comment_ while the text before it is being handed out. The view points into the
// tokenizer's buffers, which the next call of Next() may overwrite.
std::string_view HtmlTokenizer::Text() const {
  if (returned_ == HtmlTokenKind::kText) return out_text_;
  if (returned_ == HtmlTokenKind::kComment) return comment_;
  return {};
}

// The flags keep a missing identifier apart from an empty one: PUBLIC "" sets public_id to an
// empty string, while no PUBLIC at all leaves the field untouched.
HtmlDoctype HtmlTokenizer::Doctype() const {
  HtmlDoctype d;
  if (has_doctype_name_) d.name = doctype_name_;
  if (has_public_id_) d.public_id = public_id_;
  if (has_system_id_) d.system_id = system_id_;
  d.force_quirks = force_quirks_;
  return d;
}

// ---- input ----

bool HtmlTokenizer::Fill() {
  // Adds decoded bytes behind end_ and returns whether there are any. It moves and may reallocate
  // in_, so pointers into in_ taken before the call are stale afterwards.
  if (input_done_) return false;
  // Moving the unread tail to the front shifts every index, and decoded_base_ grows by the same
  // amount. So decoded_base_ + pos_ stays the absolute position in the decoded text, which origins
  // and anchors are built on.
  if (pos_ > 0) {
    std::memmove(in_.data(), in_.data() + pos_, end_ - pos_);
    decoded_base_ += pos_;
    end_ -= pos_;
    pos_ = 0;
  }
  const std::size_t before = end_;
  // A chunk can decode to nothing, for example one lone lead byte or the LF of a CR LF cut in two.
  // Reading goes on then, so that false means the end of the input and nothing else.
  while (end_ == before && !input_done_) {
    // The count is capped in case a reader reports more than it was asked for. New bytes land at
    // offset 4, directly behind the carried ones, and `s` starts at the first carried byte.
    const std::size_t n = std::min(read_(raw_.get() + 4, kChunk), kChunk);
    raw_read_ += n;
    const std::size_t len = carry_ + n;
    const auto* s = reinterpret_cast<const unsigned char*>(raw_.get() + 4 - carry_);
    carry_ = 0;
    // Set before Decode(), which then turns a carried sequence that can no longer be completed
    // into U+FFFD instead of carrying it again.
    if (n == 0) input_done_ = true;
    // An ill-formed byte may grow to the three bytes of U+FFFD.
    if (in_.size() < end_ + 3 * len + 16) in_.resize(end_ + 3 * len + 16);
    Decode(s, len, input_done_);
  }
  return end_ > before;
}

// False means that the input ends before `n` bytes are available; the caller then works with the
// shorter rest. As this may call Fill(), a caller takes its pointers and views into in_ after it.
bool HtmlTokenizer::Ensure(std::size_t n) {
  while (end_ - pos_ < n && Fill()) {
  }
  return end_ - pos_ >= n;
}

// UTF-8 with replacement of every maximal ill-formed subpart by U+FFFD, and
// newline normalisation. An unfinished sequence at the end of a chunk waits
// at raw_ + 4 - carry_ for the next one.
void HtmlTokenizer::Decode(const unsigned char* s, std::size_t n, bool at_end) {
  // The caller has made room for three output bytes per input byte, so nothing below checks the
  // space left. `out` becomes end_ again at the bottom.
  char* out = in_.data() + end_;
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      if (c == '\r') {
        *out++ = '\n';
        // The LF is written at once and the flag remembers the CR. Being a member, it also works
        // when the CR is the last byte of one chunk and its LF the first of the next.
        after_cr_ = true;
        ++i;
        continue;
      }
      if (c == '\n' && after_cr_) {
        after_cr_ = false;
        ++i;
        // An LF was swallowed, so from here on decoded and input positions differ by one more. For
        // "a\r\nb" the anchor says that decoded byte 2 is input byte 3.
        if (options_.track_offsets) Anchor(out, n - i);
        continue;
      }
      after_cr_ = false;
      // Plain ASCII is copied as a block. The run stops at CR alone, since an LF needs no care
      // unless a CR came just before it, and that case was dealt with above.
      std::size_t j = i + 1;
      while (j < n && s[j] < 0x80 && s[j] != '\r') ++j;
      std::memcpy(out, s + i, j - i);
      out += j - i;
      i = j;
      continue;
    }
    after_cr_ = false;
    // `need` counts the continuation bytes still to come; `lo` and `hi` bound the first of them.
    // C0, C1 and F5 to FF can begin no valid sequence and fall to the last branch.
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      // E0 with a second byte below A0 would be an overlong form, and ED with one above 9F a
      // surrogate. F0 and F4 below are narrowed likewise, against overlong forms and values past
      // U+10FFFF.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      std::memcpy(out, kReplacement.data(), 3);
      out += 3;
      ++i;
      if (options_.track_offsets) Anchor(out, n - i);
      continue;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
      // Running out of bytes and meeting a wrong byte both leave k at or below `need`; the test of
      // i + k against n further down tells them apart.
      if (i + k >= n) break;
      const unsigned char d = s[i + k];
      if (d < lo || d > hi) break;
      // The narrow range holds for the second byte alone; later ones may be anything from 80 to
      // BF.
      lo = 0x80;
      hi = 0xBF;
    }
    if (k > need) {
      std::memcpy(out, s + i, need + 1);
      out += need + 1;
      i += need + 1;
      continue;
    }
    // Everything seen of the sequence is valid so far, so it waits for the next chunk. The bytes
    // go right before offset 4, where Fill() starts reading; memmove is used because source and
    // target may overlap.
    if (i + k >= n && !at_end) {
      carry_ = n - i;
      std::memmove(raw_.get() + 4 - carry_, s + i, carry_);
      break;
    }
    // The k bytes seen become a single U+FFFD and the byte that broke the sequence is read afresh.
    // E2 82 41 gives U+FFFD and then "A". An anchor follows because k input bytes turned into
    // three.
    std::memcpy(out, kReplacement.data(), 3);
    out += 3;
    i += k;
    if (options_.track_offsets) Anchor(out, n - i);
  }
  end_ = static_cast<std::size_t>(out - in_.data());
}

// Marks that the decoded byte at `out` is the input byte `left` bytes before
// the end of what has been read (the carry of a cut sequence comes later).
void HtmlTokenizer::Anchor(const char* out, std::size_t left) {
  // `raw_read_` already counts the whole chunk, so the place is found by going back from its end.
  // Calls come in rising order of decoded position, which the binary search in InputOffset()
  // relies on.
  anchors_.emplace_back(decoded_base_ + static_cast<std::size_t>(out - in_.data()), raw_read_ - left);
}

// Finds the last anchor at or before `decoded` and counts on from it byte for byte. There must be
// such an anchor, since std::prev is applied without a check.
std::size_t InputOffset(const OffsetAnchors& anchors, std::size_t decoded) {
  auto it = std::upper_bound(anchors.begin(), anchors.end(), decoded,
                             [](std::size_t d, const auto& a) { return d < a.first; });
  const auto& [d, r] = *std::prev(it);
  const std::size_t at = r + (decoded - d);
  // The second and third byte of a U+FFFD made from one bad byte have no input byte of their own,
  // so the result is held at the next anchor. For "a", FF, "b" the anchor is 4 to 2: decoded 3
  // would count to 3 and is cut to 2.
  return it == anchors.end() ? at : std::min(at, it->second);
}

// ---- tokens ----

void HtmlTokenizer::StartTag(bool end) {
  // Clears what the previous tag left behind. It also runs for a possible end tag inside a title
  // or script, before it is known whether that is a tag at all; attributes_ is not touched here
  // but in EmitTag().
  end_tag_ = end;
  self_closing_ = false;
  tag_name_.clear();
  attr_buf_.clear();
  attr_spans_.clear();
  attr_names_.clear();
  attr_open_ = false;
  attr_dropped_ = false;
}

void HtmlTokenizer::FinishAttribute() {
  // Called when the next attribute starts and when the tag is complete. Doing nothing without an
  // open attribute lets EmitTag() call it for tags that have none.
  if (!attr_open_) return;
  attr_open_ = false;
  // A repeated attribute is read to its end like any other and then cut out of attr_buf_, name and
  // value together. In <a href="1" href="2"> the first value stays.
  if (attr_dropped_) {
    attr_buf_.resize(attr_spans_.back().name_at);
    attr_spans_.pop_back();
    attr_dropped_ = false;
    return;
  }
  AttrSpan& a = attr_spans_.back();
  a.value_len = static_cast<std::uint32_t>(attr_buf_.size() - a.value_at);
}

// Names and values lie one after the other in attr_buf_ and are recorded as offsets, because the
// buffer may move as it grows. The previous attribute must be closed first, or its value would run
// on into the new name.
void HtmlTokenizer::StartAttribute() {
  FinishAttribute();
  const auto at = static_cast<std::uint32_t>(attr_buf_.size());
  attr_spans_.push_back({at, 0, at, 0});
  attr_open_ = true;
}

// Leaving the attribute name: a name the tag already has drops the new one.
void HtmlTokenizer::EndAttributeName() {
  AttrSpan& a = attr_spans_.back();
  a.name_len = static_cast<std::uint32_t>(attr_buf_.size() - a.name_at);
  a.value_at = static_cast<std::uint32_t>(attr_buf_.size());
  const std::string_view name(attr_buf_.data() + a.name_at, a.name_len);
  const std::size_t earlier = attr_spans_.size() - 1;
  // `earlier` holds kept attributes only, as a dropped one has left attr_spans_ before the next
  // one starts. So their names are all different.
  if (earlier < kLinearAttributeCheck) {
    for (std::size_t i = 0; i < earlier; ++i) {
      const AttrSpan& b = attr_spans_[i];
      if (std::string_view(attr_buf_.data() + b.name_at, b.name_len) == name) {
        attr_dropped_ = true;
        return;
      }
    }
    return;
  }
  // On the first use in a tag the set is filled with the names checked linearly so far; after that
  // each new name costs one lookup. StartTag() empties it, which is what makes the emptiness test
  // valid.
  if (attr_names_.empty()) {
    for (std::size_t i = 0; i < earlier; ++i) {
      const AttrSpan& b = attr_spans_[i];
      attr_names_.emplace(attr_buf_.data() + b.name_at, b.name_len);
    }
  }
  // emplace() reports whether the name was new. The attribute stays open either way, since its
  // value must still be consumed.
  attr_dropped_ = !attr_names_.emplace(name).second;
}

// Whether the name just read closes the element whose content is being read. Inside a script,
// "</b>" is not such a tag and stays text.
bool HtmlTokenizer::Appropriate() const {
  return !last_start_tag_.empty() && tag_name_ == last_start_tag_;
}

// Completes the tag once its ">" has been consumed, and chooses the state for what follows. The
// attribute views are made only here, when attr_buf_ has stopped growing; made earlier they could
// dangle.
HtmlTokenKind HtmlTokenizer::EmitTag() {
  FinishAttribute();
  attributes_.clear();
  // The default for every tag, and the way out of title, style or script content when their end
  // tag comes. Start tags may change it below.
  state_ = State::kData;
  if (end_tag_) return HtmlTokenKind::kEndTag;
  for (const AttrSpan& a : attr_spans_) {
    attributes_.push_back({std::string_view(attr_buf_.data() + a.name_at, a.name_len),
                           std::string_view(attr_buf_.data() + a.value_at, a.value_len)});
  }
  // Start tags alone are remembered, since this is the name that an end tag is matched against.
  last_start_tag_ = tag_name_;
  // Returns before the content switch: "<script/>" leaves the machine in kData, so what follows is
  // read as ordinary markup.
  if (self_closing_) return HtmlTokenKind::kSelfClosingTag;
  if (options_.switch_content) {
    const std::string_view n = tag_name_;
    if (n == "title" || n == "textarea") {
      state_ = State::kRcdata;
    } else if (n == "style" || n == "xmp" || n == "iframe" || n == "noembed" || n == "noframes" ||
               n == "noscript") {
      state_ = State::kRawtext;
    } else if (n == "script") {
      state_ = State::kScriptData;
    } else if (n == "plaintext") {
      state_ = State::kPlaintext;
    }
  }
  return HtmlTokenKind::kStartTag;
}

void HtmlTokenizer::StartComment(std::string_view text) {
  comment_.clear();
  AddComment(text);
}

// Must run before any field of a new DOCTYPE is filled, because the buffers and flags still hold
// the previous one.
void HtmlTokenizer::NewDoctype() {
  doctype_name_.clear();
  public_id_.clear();
  system_id_.clear();
  has_doctype_name_ = has_public_id_ = has_system_id_ = false;
  force_quirks_ = false;
}

// Called after "&". Appends the decoded reference, or the text as it stands
// when it is none, to the text or to the attribute value being read.
void HtmlTokenizer::CharacterReference(bool in_attribute) {
  std::string& out = in_attribute ? attr_buf_ : text_;
  // The longest name plus one byte, as the rule for attributes looks at what follows the name.
  // Fewer bytes after this call mean that the input ends there. `s` is taken afterwards because
  // the call may move in_.
  Ensure(kMaxNamedReferenceLength + 1);
  const std::size_t avail = end_ - pos_;
  const char* s = in_.data() + pos_;
  if (avail == 0 || (!IsAlnum(s[0]) && s[0] != '#')) {
    out.push_back('&');
    return;
  }
  if (s[0] != '#') {
    std::size_t len = 0;
    const NamedReference* ref = MatchNamed(std::string_view(s, avail), &len);
    // No match: the letters and digits after "&" are read as ordinary text.
    if (ref == nullptr) {
      // Only the "&" is written and pos_ stays, so the caller's loop reads the following
      // characters itself.
      out.push_back('&');
      return;
    }
    // In an attribute, "&amp=" and "&ampx" without ";" stay as written:
    // they are most likely parts of a URL's query.
    if (in_attribute && ref->name.back() != ';' && len < avail &&
        (s[len] == '=' || IsAlnum(s[len]))) {
      out.push_back('&');
      // In href="?a=1&copy=2" the name "copy" matches without ";" and "=" follows, so "&copy" is
      // kept. With "&copy;" the reference is decoded.
      out.append(s, len);
      pos_ += len;
      return;
    }
    out.append(ref->value);
    pos_ += len;
    return;
  }
  const bool hex = avail > 1 && (s[1] == 'x' || s[1] == 'X');
  const std::size_t prefix = hex ? 2 : 1;
  // No digit follows, so there is no reference: "&#;" and "&#xg" give back "&#" and "&#x", and
  // reading goes on behind them.
  if (prefix >= avail || (hex ? HexValue(s[prefix]) < 0 : !IsDigit(s[prefix]))) {
    out.push_back('&');
    out.append(s, prefix);
    pos_ += prefix;
    return;
  }
  pos_ += prefix;
  char32_t cp = 0;
  // The digits may run past what Ensure() fetched, so this loop refills on its own and reads
  // through in_[pos_]; `s` may be stale after a Fill().
  while (pos_ < end_ || Fill()) {
    const char d = in_[pos_];
    const int v = hex ? HexValue(d) : (IsDigit(d) ? d - '0' : -1);
    if (v < 0) {
      // The ";" is swallowed when present and not required: "&#65 " gives "A" followed by the
      // space.
      if (d == ';') ++pos_;
      break;
    }
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
    if (cp > 0x10FFFF) cp = 0x110000;  // saturates; stays out of range
    ++pos_;
  }
  AppendUtf8(out, NumericReferenceValue(cp));
}

// Each finished token leaves Run() through here, which keeps text ahead of the token that ended
// it. One slot is enough, as Next() empties pending_ before the machine runs again.
HtmlTokenKind HtmlTokenizer::Deliver(HtmlTokenKind kind) {
  if (kind != HtmlTokenKind::kText && !text_.empty()) {
    pending_ = kind;
    kind = HtmlTokenKind::kText;
  }
  if (kind == HtmlTokenKind::kText) {
    // Swapping hands out the text without copying and gives the old buffer back for reuse. The
    // origins move along with it, because their offsets count from the start of this piece.
    out_text_.swap(text_);
    text_.clear();
    out_origins_.swap(origins_);
    origins_.clear();
  }
  return kind;
}

HtmlTokenKind HtmlTokenizer::Next() {
  // Tested before done_: at the end of the input the last text goes out first, with the final
  // comment, DOCTYPE or kEnd still held here. Once that is given out, further calls return kEnd.
  if (pending_) {
    returned_ = *pending_;
    pending_.reset();
    return returned_;
  }
  if (done_) return returned_ = HtmlTokenKind::kEnd;
  returned_ = Run();
  return returned_;
}

// The end of the input in the current state: what the state still owes.
std::optional<HtmlTokenKind> HtmlTokenizer::AtEnd() {
  // Bytes that were consumed but held back while a tag was still possible go to text_ and the
  // function returns nothing; comments and DOCTYPEs are returned as tokens. Run() has set done_,
  // so this happens once.
  switch (state_) {
    case State::kTagOpen:
    case State::kRcdataLt:
    case State::kRawtextLt:
    case State::kScriptLt:
    case State::kScriptEscapedLt:
      text_.push_back('<');
      break;
    case State::kEndTagOpen:
    case State::kRcdataEndOpen:
    case State::kRawtextEndOpen:
    case State::kScriptEndOpen:
    case State::kScriptEscapedEndOpen:
      text_.append("</");
      break;
    case State::kRcdataEndName:
    case State::kRawtextEndName:
    case State::kScriptEndName:
    case State::kScriptEscapedEndName:
      // temp_ has the letters as they were written, unlike tag_name_, so a title that breaks off
      // after "</TIT" ends with exactly those characters.
      text_.append("</");
      text_.append(temp_);
      break;
    case State::kCdataBracket:
      text_.push_back(']');
      break;
    case State::kCdataEnd:
      text_.append("]]");
      break;
    case State::kBogusComment:
    case State::kCommentStart:
    case State::kCommentStartDash:
    case State::kComment:
    case State::kCommentLt:
    case State::kCommentLtBang:
    case State::kCommentLtBangDash:
    case State::kCommentLtBangDashDash:
    case State::kCommentEndDash:
    case State::kCommentEnd:
    case State::kCommentEndBang:
      return HtmlTokenKind::kComment;
    case State::kDoctype:
    case State::kBeforeDoctypeName:
      // No name has been seen yet, so the fields may still be those of an earlier DOCTYPE and have
      // to be cleared.
      NewDoctype();
      force_quirks_ = true;
      return HtmlTokenKind::kDoctype;
    case State::kDoctypeName:
    case State::kAfterDoctypeName:
    case State::kAfterDoctypePublicKeyword:
    case State::kBeforeDoctypePublicId:
    case State::kDoctypePublicIdDq:
    case State::kDoctypePublicIdSq:
    case State::kAfterDoctypePublicId:
    case State::kBetweenDoctypeIds:
    case State::kAfterDoctypeSystemKeyword:
    case State::kBeforeDoctypeSystemId:
    case State::kDoctypeSystemIdDq:
    case State::kDoctypeSystemIdSq:
    case State::kAfterDoctypeSystemId:
      force_quirks_ = true;
      return HtmlTokenKind::kDoctype;
    case State::kBogusDoctype:
      return HtmlTokenKind::kDoctype;
    default:
      // Text states end quietly; an unfinished tag is dropped.
      break;
  }
  return std::nullopt;
}

// Runs until a token is ready. Each turn looks at one byte in the current state and then consumes
// it, alone or with the run it starts, or hands it on to another state. Pointers into in_ are
// taken anew on each turn because Fill() may have moved the buffer.
HtmlTokenKind HtmlTokenizer::Run() {
  using S = State;
  for (;;) {
    // The one place where the end of the input is noticed for all states, so a case below may
    // count on one byte at pos_. More than that needs Ensure().
    if (pos_ == end_ && !Fill()) {
      done_ = true;
      const std::optional<HtmlTokenKind> last = AtEnd();
      return Deliver(last ? *last : HtmlTokenKind::kEnd);
    }
    const char c = in_[pos_];
    switch (state_) {
      // ---- text ----
      case S::kData:
      case S::kRcdata:
      case S::kRawtext:
      case S::kScriptData:
      case S::kPlaintext: {
        // The five text states differ in what stops them: "<" in all but kPlaintext, "&" only
        // where references are decoded, NUL in each.
        const bool refs = state_ == S::kData || state_ == S::kRcdata;
        const bool tags = state_ != S::kPlaintext;
        const char* p = in_.data() + pos_;
        const char* e = in_.data() + end_;
        const char* q = p;
        while (q < e && *q != '\0' && !(tags && *q == '<') && !(refs && *q == '&')) ++q;
        const std::size_t text_at = text_.size();
        text_.append(p, q);
        // decoded_base_ + pos_ must be taken before pos_ moves on. Text and source have the same
        // length here, which marks the stretch as literal for those who map offsets back.
        if (refs) AddOrigin(text_at, decoded_base_ + pos_, static_cast<std::size_t>(q - p));
        pos_ += static_cast<std::size_t>(q - p);
        if (q < e) {
          ++pos_;
          if (*q == '\0') {
            // A NUL passes through unchanged in kData but becomes U+FFFD in the other text states.
            if (state_ == S::kData) {
              text_.push_back('\0');
            } else {
              text_.append(kReplacement);
            }
          } else if (*q == '&') {
            // `amp` is an absolute position because CharacterReference() may refill and shift
            // pos_. For "&amp;" the origin joins one text byte to five source bytes.
            const std::size_t ref_at = text_.size(), amp = decoded_base_ + pos_ - 1;
            CharacterReference(false);
            AddOrigin(ref_at, amp, decoded_base_ + pos_ - amp);
          } else {
            state_ = state_ == S::kData      ? S::kTagOpen
                     : state_ == S::kRcdata  ? S::kRcdataLt
                     : state_ == S::kRawtext ? S::kRawtextLt
                                             : S::kScriptLt;
          }
        }
        // A piece may end while state_ is already kTagOpen or the like; the next call simply goes
        // on from there. So one run of text can arrive as several kText tokens.
        if (text_.size() >= kMaxTextPiece) return Deliver(HtmlTokenKind::kText);
        continue;
      }

      // ---- tags ----
      case S::kTagOpen:
        if (c == '!') {
          ++pos_;
          // "DOCTYPE" and "[CDATA[" are both 7 bytes long. Near the end of the input `ahead` is
          // shorter, and the comparisons then fail without reading past it.
          Ensure(7);
          const std::string_view ahead(in_.data() + pos_, end_ - pos_);
          if (ahead.starts_with("--")) {
            pos_ += 2;
            StartComment({});
            state_ = S::kCommentStart;
          } else if (EqualsNoCase(ahead, "DOCTYPE")) {
            pos_ += 7;
            state_ = S::kDoctype;
          } else if (ahead.starts_with("[CDATA[")) {
            // Outside foreign content a CDATA section is a bogus comment.
            pos_ += 7;
            StartComment("[CDATA[");
            state_ = S::kBogusComment;
          } else {
            StartComment({});
            state_ = S::kBogusComment;
          }
        } else if (c == '/') {
          ++pos_;
          state_ = S::kEndTagOpen;
        } else if (IsAlpha(c)) {
          StartTag(false);
          state_ = S::kTagName;
        } else if (c == '?') {
          // The "?" is not consumed, so it becomes part of the comment: "<?xml?>" gives a comment
          // with the text "?xml?".
          StartComment({});
          state_ = S::kBogusComment;
        } else {
          // No tag after all, as in "a < b": "<" goes back to the text and the current byte is
          // read again as data.
          text_.push_back('<');
          state_ = S::kData;
        }
        continue;

      case S::kEndTagOpen:
        if (IsAlpha(c)) {
          StartTag(true);
          state_ = S::kTagName;
        } else if (c == '>') {
          // "</>" yields nothing, neither text nor a token.
          ++pos_;
          state_ = S::kData;
        } else {
          StartComment({});
          state_ = S::kBogusComment;
        }
        continue;

      case S::kTagName: {
        const char* p = in_.data() + pos_;
        const char* e = in_.data() + end_;
        const char* q = p;
        while (q < e && !IsSpace(*q) && *q != '/' && *q != '>' && *q != '\0') {
          tag_name_.push_back(Lower(*q));
          ++q;
        }
        pos_ += static_cast<std::size_t>(q - p);
        // The chunk ended inside the name. The state stays, so the next turn refills and appends
        // to the same tag_name_.
        if (q == e) continue;
        ++pos_;
        if (IsSpace(*q)) {
          state_ = S::kBeforeAttrName;
        } else if (*q == '/') {
          state_ = S::kSelfClosingStart;
        } else if (*q == '>') {
          return Deliver(EmitTag());
        } else {
          tag_name_.append(kReplacement);
        }
        continue;
      }

      case S::kRcdataLt:
      case S::kRawtextLt:
        if (c == '/') {
          ++pos_;
          temp_.clear();
          state_ = state_ == S::kRcdataLt ? S::kRcdataEndOpen : S::kRawtextEndOpen;
        } else {
          // The current byte is not consumed: it may be another "<" or an "&", which the text
          // state has to see.
          text_.push_back('<');
          state_ = state_ == S::kRcdataLt ? S::kRcdata : S::kRawtext;
        }
        continue;

      case S::kScriptLt:
        if (c == '/') {
          ++pos_;
          temp_.clear();
          state_ = S::kScriptEndOpen;
        } else if (c == '!') {
          ++pos_;
          text_.append("<!");
          state_ = S::kScriptEscapeStart;
        } else {
          text_.push_back('<');
          state_ = S::kScriptData;
        }
        continue;

      case S::kRcdataEndOpen:
      case S::kRawtextEndOpen:
      case S::kScriptEndOpen:
      case S::kScriptEscapedEndOpen: {
        const S next = state_ == S::kRcdataEndOpen    ? S::kRcdataEndName
                       : state_ == S::kRawtextEndOpen ? S::kRawtextEndName
                       : state_ == S::kScriptEndOpen  ? S::kScriptEndName
                                                      : S::kScriptEscapedEndName;
        const S back = state_ == S::kRcdataEndOpen    ? S::kRcdata
                       : state_ == S::kRawtextEndOpen ? S::kRawtext
                       : state_ == S::kScriptEndOpen  ? S::kScriptData
                                                      : S::kScriptEscaped;
        // A letter opens a possible end tag without being consumed, so the name state collects it
        // as well. StartTag() has to come first, to clear the name that Appropriate() will test.
        if (IsAlpha(c)) {
          StartTag(true);
          state_ = next;
        } else {
          text_.append("</");
          state_ = back;
        }
        continue;
      }

      case S::kRcdataEndName:
      case S::kRawtextEndName:
      case S::kScriptEndName:
      case S::kScriptEscapedEndName: {
        if (IsAlpha(c)) {
          tag_name_.push_back(Lower(c));
          temp_.push_back(c);
          ++pos_;
          continue;
        }
        // A matching name is not enough; a space, "/" or ">" must follow. In a script "</scripts>"
        // has another name, and "</script-x>" stops at the "-", so both stay text.
        if (Appropriate()) {
          if (IsSpace(c)) {
            ++pos_;
            state_ = S::kBeforeAttrName;
            continue;
          }
          if (c == '/') {
            ++pos_;
            state_ = S::kSelfClosingStart;
            continue;
          }
          if (c == '>') {
            ++pos_;
            return Deliver(EmitTag());
          }
        }
        // Gives back what was held: in a title, "</B>" adds "</B" here and the ">" is then read as
        // ordinary text.
        text_.append("</");
        text_.append(temp_);
        state_ = state_ == S::kRcdataEndName    ? S::kRcdata
                 : state_ == S::kRawtextEndName ? S::kRawtext
                 : state_ == S::kScriptEndName  ? S::kScriptData
                                                : S::kScriptEscaped;
        continue;
      }

      // ---- script data escapes ----
      case S::kScriptEscapeStart:
      case S::kScriptEscapeStartDash:
        if (c == '-') {
          // After "<!" two dashes must follow at once to enter the escaped part. They lead to
          // kScriptEscapedDashDash, not kScriptEscaped, so "<!-->" leaves it again immediately.
          ++pos_;
          text_.push_back('-');
          state_ = state_ == S::kScriptEscapeStart ? S::kScriptEscapeStartDash
                                                   : S::kScriptEscapedDashDash;
        } else {
          state_ = S::kScriptData;
        }
        continue;

      case S::kScriptEscaped:
      case S::kScriptDoubleEscaped: {
        const bool dbl = state_ == S::kScriptDoubleEscaped;
        const char* p = in_.data() + pos_;
        const char* e = in_.data() + end_;
        const char* q = p;
        while (q < e && *q != '-' && *q != '<' && *q != '\0') ++q;
        text_.append(p, q);
        pos_ += static_cast<std::size_t>(q - p);
        if (q < e) {
          ++pos_;
          if (*q == '-') {
            text_.push_back('-');
            state_ = dbl ? S::kScriptDoubleEscapedDash : S::kScriptEscapedDash;
          } else if (*q == '<') {
            // In the double-escaped part "<" cannot begin an end tag, so it is text at once. In
            // the escaped part it waits, since "</script>" still ends the script there.
            if (dbl) text_.push_back('<');
            state_ = dbl ? S::kScriptDoubleEscapedLt : S::kScriptEscapedLt;
          } else {
            text_.append(kReplacement);
          }
        }
        if (text_.size() >= kMaxTextPiece) return Deliver(HtmlTokenKind::kText);
        continue;
      }

      case S::kScriptEscapedDash:
      case S::kScriptEscapedDashDash:
      case S::kScriptDoubleEscapedDash:
      case S::kScriptDoubleEscapedDashDash: {
        const bool dbl =
            state_ == S::kScriptDoubleEscapedDash || state_ == S::kScriptDoubleEscapedDashDash;
        const bool two =
            state_ == S::kScriptEscapedDashDash || state_ == S::kScriptDoubleEscapedDashDash;
        // The byte is consumed in every branch, so none of the branches below moves pos_.
        ++pos_;
        if (c == '-') {
          text_.push_back('-');
          state_ = dbl ? S::kScriptDoubleEscapedDashDash : S::kScriptEscapedDashDash;
        } else if (c == '<') {
          if (dbl) text_.push_back('<');
          state_ = dbl ? S::kScriptDoubleEscapedLt : S::kScriptEscapedLt;
        } else if (c == '>' && two) {
          text_.push_back('>');
          state_ = S::kScriptData;
        } else {
          if (c == '\0') {
            text_.append(kReplacement);
          } else {
            text_.push_back(c);
          }
          state_ = dbl ? S::kScriptDoubleEscaped : S::kScriptEscaped;
        }
        continue;
      }

      case S::kScriptEscapedLt:
        if (c == '/') {
          ++pos_;
          temp_.clear();
          state_ = S::kScriptEscapedEndOpen;
        } else if (IsAlpha(c)) {
          // temp_ collects the name from here on, while its letters also go to the text directly.
          // The first letter is left for the next state.
          temp_.clear();
          text_.push_back('<');
          state_ = S::kScriptDoubleEscapeStart;
        } else {
          text_.push_back('<');
          state_ = S::kScriptEscaped;
        }
        continue;

      case S::kScriptDoubleEscapeStart:
      case S::kScriptDoubleEscapeEnd: {
        const bool start = state_ == S::kScriptDoubleEscapeStart;
        // The name is complete. After "<!--<script>" the script is double-escaped, and the next
        // "</script>" merely leads back to the escaped part instead of ending the element. Any
        // other name changes nothing.
        if (IsSpace(c) || c == '/' || c == '>') {
          ++pos_;
          text_.push_back(c);
          const bool script = temp_ == "script";
          if (start) {
            state_ = script ? S::kScriptDoubleEscaped : S::kScriptEscaped;
          } else {
            state_ = script ? S::kScriptEscaped : S::kScriptDoubleEscaped;
          }
        } else if (IsAlpha(c)) {
          ++pos_;
          temp_.push_back(Lower(c));
          text_.push_back(c);
        } else {
          state_ = start ? S::kScriptEscaped : S::kScriptDoubleEscaped;
        }
        continue;
      }

      case S::kScriptDoubleEscapedLt:
        if (c == '/') {
          ++pos_;
          temp_.clear();
          text_.push_back('/');
          state_ = S::kScriptDoubleEscapeEnd;
        } else {
          // The "<" was written before this state was entered, so only the current byte is left to
          // be read again.
          state_ = S::kScriptDoubleEscaped;
        }
        continue;

      // ---- attributes ----
      case S::kBeforeAttrName:
        if (IsSpace(c)) {
          ++pos_;
        } else if (c == '/' || c == '>') {
          state_ = S::kAfterAttrName;
        } else {
          StartAttribute();
          // A leading "=" belongs to the name. Left to kAttrName it would end an empty name at
          // once; this way <a =x> has an attribute named "=x".
          if (c == '=') {
            ++pos_;
            attr_buf_.push_back('=');
          }
          state_ = S::kAttrName;
        }
        continue;

      case S::kAttrName: {
        const char* p = in_.data() + pos_;
        const char* e = in_.data() + end_;
        const char* q = p;
        while (q < e && !IsSpace(*q) && *q != '/' && *q != '>' && *q != '=' && *q != '\0') {
          attr_buf_.push_back(Lower(*q));
          ++q;
        }
        pos_ += static_cast<std::size_t>(q - p);
        if (q == e) continue;
        if (*q == '\0') {
          ++pos_;
          attr_buf_.append(kReplacement);
          continue;
        }
        // Runs once per attribute, before the "=" is looked at, as it also fixes where the value
        // begins. Nothing is added to attr_buf_ until the value starts, so an attribute without
        // one gets length 0.
        EndAttributeName();
        if (*q == '=') {
          ++pos_;
          state_ = S::kBeforeAttrValue;
        } else {
          state_ = S::kAfterAttrName;
        }
        continue;
      }

      case S::kAfterAttrName:
        if (IsSpace(c)) {
          ++pos_;
        } else if (c == '/') {
          ++pos_;
          state_ = S::kSelfClosingStart;
        } else if (c == '=') {
          ++pos_;
          // Spaces around "=" are allowed: in "href = x" the attribute is still open here and
          // takes the value.
          state_ = S::kBeforeAttrValue;
        } else if (c == '>') {
          ++pos_;
          return Deliver(EmitTag());
        } else {
          StartAttribute();
          state_ = S::kAttrName;
        }
        continue;

      case S::kBeforeAttrValue:
        if (IsSpace(c)) {
          ++pos_;
        } else if (c == '"') {
          ++pos_;
          state_ = S::kAttrValueDq;
        } else if (c == '\'') {
          ++pos_;
          state_ = S::kAttrValueSq;
        } else if (c == '>') {
          ++pos_;
          // "<a href=>" ends the tag; the attribute stays, with an empty value.
          return Deliver(EmitTag());
        } else {
          state_ = S::kAttrValueUnq;
        }
        continue;

      case S::kAttrValueDq:
      case S::kAttrValueSq:
      case S::kAttrValueUnq: {
        const bool unq = state_ == S::kAttrValueUnq;
        const char quote = state_ == S::kAttrValueDq ? '"' : '\'';
        const char* p = in_.data() + pos_;
        const char* e = in_.data() + end_;
        const char* q = p;
        // An unquoted value stops at a space or ">" but not at "/", so <a href=/x/> has the value
        // "/x/" and is no self-closing tag.
        if (unq) {
          while (q < e && !IsSpace(*q) && *q != '&' && *q != '>' && *q != '\0') ++q;
        } else {
          while (q < e && *q != quote && *q != '&' && *q != '\0') ++q;
        }
        attr_buf_.append(p, q);
        pos_ += static_cast<std::size_t>(q - p);
        if (q == e) continue;
        ++pos_;
        // The state is kept, so the value goes on after the reference. `p`, `e` and `q` may be
        // stale after this call; the `continue` takes them anew.
        if (*q == '&') {
          CharacterReference(true);
        } else if (*q == '\0') {
          attr_buf_.append(kReplacement);
        } else if (*q == '>') {
          return Deliver(EmitTag());
        } else if (unq) {
          state_ = S::kBeforeAttrName;
        } else {
          state_ = S::kAfterAttrValueQuoted;
        }
        continue;
      }

      case S::kAfterAttrValueQuoted:
        if (IsSpace(c)) {
          ++pos_;
          state_ = S::kBeforeAttrName;
        } else if (c == '/') {
          ++pos_;
          state_ = S::kSelfClosingStart;
        } else if (c == '>') {
          ++pos_;
          return Deliver(EmitTag());
        } else {
          // No space between two attributes, as in a="1"b="2": the byte is read again as the start
          // of the next name.
          state_ = S::kBeforeAttrName;
        }
        continue;

      case S::kSelfClosingStart:
        if (c == '>') {
          ++pos_;
          self_closing_ = true;
          return Deliver(EmitTag());
        }
        // A "/" not followed by ">" is dropped, and <br / id=x> still gets its attribute.
        state_ = S::kBeforeAttrName;
        continue;

      // ---- comments ----
      case S::kBogusComment: {
        const char* p = in_.data() + pos_;
        const char* e = in_.data() + end_;
        const char* q = p;
        while (q < e && *q != '>' && *q != '\0') ++q;
        AddComment(std::string_view(p, static_cast<std::size_t>(q - p)));
        pos_ += static_cast<std::size_t>(q - p);
        if (q == e) continue;
        // Steps over the byte that stopped the run. A NUL adds U+FFFD and the comment goes on; ">"
        // ends it and is not part of its text.
        ++pos_;
        if (*q == '\0') {
          AddComment(kReplacement);
          continue;
        }
        state_ = S::kData;
        return Deliver(HtmlTokenKind::kComment);
      }

      case S::kCommentStart:
        if (c == '-') {
          ++pos_;
          state_ = S::kCommentStartDash;
        } else if (c == '>') {
          ++pos_;
          // "<!-->" is a complete, empty comment, and so is "<!--->" in the next state.
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kComment);
        } else {
          state_ = S::kComment;
        }
        continue;

      case S::kCommentStartDash:
        if (c == '-') {
          ++pos_;
          state_ = S::kCommentEnd;
        } else if (c == '>') {
          ++pos_;
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kComment);
        } else {
          // The dash was held back as a possible part of "-->". Each of the dash states adds what
          // it withheld as soon as the end fails to come.
          AddComment('-');
          state_ = S::kComment;
        }
        continue;

      case S::kComment: {
        const char* p = in_.data() + pos_;
        const char* e = in_.data() + end_;
        const char* q = p;
        while (q < e && *q != '<' && *q != '-' && *q != '\0') ++q;
        AddComment(std::string_view(p, static_cast<std::size_t>(q - p)));
        pos_ += static_cast<std::size_t>(q - p);
        if (q == e) continue;
        ++pos_;
        if (*q == '<') {
          AddComment('<');
          state_ = S::kCommentLt;
        } else if (*q == '-') {
          state_ = S::kCommentEndDash;
        } else {
          AddComment(kReplacement);
        }
        continue;
      }

      case S::kCommentLt:
        if (c == '!') {
          ++pos_;
          AddComment('!');
          state_ = S::kCommentLtBang;
        } else if (c == '<') {
          ++pos_;
          AddComment('<');
        } else {
          state_ = S::kComment;
        }
        continue;

      case S::kCommentLtBang:
        if (c == '-') {
          ++pos_;
          state_ = S::kCommentLtBangDash;
        } else {
          state_ = S::kComment;
        }
        continue;

      case S::kCommentLtBangDash:
        if (c == '-') {
          ++pos_;
          state_ = S::kCommentLtBangDashDash;
        } else {
          // One dash is outstanding, which is just what kCommentEndDash stands for; it adds the
          // dash if the current byte is not a second one.
          state_ = S::kCommentEndDash;
        }
        continue;

      case S::kCommentLtBangDashDash:
        // Two dashes are outstanding and nothing is consumed: in "<!-- <!-->" the ">" closes the
        // comment, whose text is " <!".
        state_ = S::kCommentEnd;
        continue;

      case S::kCommentEndDash:
        if (c == '-') {
          ++pos_;
          state_ = S::kCommentEnd;
        } else {
          AddComment('-');
          state_ = S::kComment;
        }
        continue;

      case S::kCommentEnd:
        if (c == '>') {
          ++pos_;
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kComment);
        }
        if (c == '!') {
          ++pos_;
          state_ = S::kCommentEndBang;
        } else if (c == '-') {
          ++pos_;
          // With three dashes the first becomes text and the last two stay held, so "<!--a--->"
          // has the text "a-".
          AddComment('-');
        } else {
          AddComment("--");
          state_ = S::kComment;
        }
        continue;

      case S::kCommentEndBang:
        if (c == '-') {
          ++pos_;
          // "--!" turned out to be text, but the new dash may begin another end and is held by the
          // next state.
          AddComment("--!");
          state_ = S::kCommentEndDash;
        } else if (c == '>') {
          ++pos_;
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kComment);
        } else {
          AddComment("--!");
          state_ = S::kComment;
        }
        continue;

      // ---- DOCTYPE ----
      case S::kDoctype:
        // The space after the keyword is optional: "<!DOCTYPEhtml>" still gives the name "html".
        if (IsSpace(c)) ++pos_;
        state_ = S::kBeforeDoctypeName;
        continue;

      case S::kBeforeDoctypeName:
        ++pos_;
        if (IsSpace(c)) continue;
        // The first byte that is no space begins the DOCTYPE, so the fields are cleared here and
        // not for each space skipped.
        NewDoctype();
        if (c == '>') {
          force_quirks_ = true;
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kDoctype);
        }
        has_doctype_name_ = true;
        if (c == '\0') {
          doctype_name_.append(kReplacement);
        } else {
          doctype_name_.push_back(Lower(c));
        }
        state_ = S::kDoctypeName;
        continue;

      case S::kDoctypeName:
        ++pos_;
        if (IsSpace(c)) {
          state_ = S::kAfterDoctypeName;
        } else if (c == '>') {
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kDoctype);
        } else if (c == '\0') {
          doctype_name_.append(kReplacement);
        } else {
          doctype_name_.push_back(Lower(c));
        }
        continue;

      case S::kAfterDoctypeName: {
        if (IsSpace(c)) {
          ++pos_;
          continue;
        }
        if (c == '>') {
          ++pos_;
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kDoctype);
        }
        // Both keywords have 6 bytes. `ahead` must be built after this call, which may move in_.
        Ensure(6);
        const std::string_view ahead(in_.data() + pos_, end_ - pos_);
        if (EqualsNoCase(ahead, "PUBLIC")) {
          pos_ += 6;
          state_ = S::kAfterDoctypePublicKeyword;
        } else if (EqualsNoCase(ahead, "SYSTEM")) {
          pos_ += 6;
          state_ = S::kAfterDoctypeSystemKeyword;
        } else {
          force_quirks_ = true;
          state_ = S::kBogusDoctype;
        }
        continue;
      }

      case S::kAfterDoctypePublicKeyword:
      case S::kBeforeDoctypePublicId:
      case S::kAfterDoctypeSystemKeyword:
      case S::kBeforeDoctypeSystemId: {
        const bool pub =
            state_ == S::kAfterDoctypePublicKeyword || state_ == S::kBeforeDoctypePublicId;
        const bool keyword =
            state_ == S::kAfterDoctypePublicKeyword || state_ == S::kAfterDoctypeSystemKeyword;
        if (IsSpace(c)) {
          ++pos_;
          // Only the keyword states change on a space. An opening quote is accepted with or
          // without one, so PUBLIC"x" is read like PUBLIC "x".
          if (keyword) state_ = pub ? S::kBeforeDoctypePublicId : S::kBeforeDoctypeSystemId;
        } else if (c == '"' || c == '\'') {
          ++pos_;
          if (pub) {
            has_public_id_ = true;
            public_id_.clear();
            state_ = c == '"' ? S::kDoctypePublicIdDq : S::kDoctypePublicIdSq;
          } else {
            has_system_id_ = true;
            system_id_.clear();
            state_ = c == '"' ? S::kDoctypeSystemIdDq : S::kDoctypeSystemIdSq;
          }
        } else if (c == '>') {
          ++pos_;
          force_quirks_ = true;
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kDoctype);
        } else {
          force_quirks_ = true;
          state_ = S::kBogusDoctype;
        }
        continue;
      }

      case S::kDoctypePublicIdDq:
      case S::kDoctypePublicIdSq:
      case S::kDoctypeSystemIdDq:
      case S::kDoctypeSystemIdSq: {
        const bool pub = state_ == S::kDoctypePublicIdDq || state_ == S::kDoctypePublicIdSq;
        const char quote =
            state_ == S::kDoctypePublicIdDq || state_ == S::kDoctypeSystemIdDq ? '"' : '\'';
        std::string& id = pub ? public_id_ : system_id_;
        ++pos_;
        if (c == quote) {
          state_ = pub ? S::kAfterDoctypePublicId : S::kAfterDoctypeSystemId;
        } else if (c == '>') {
          // A ">" ends the DOCTYPE even inside the quotes. What was read of the identifier is
          // kept, and quirks are forced.
          force_quirks_ = true;
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kDoctype);
        } else if (c == '\0') {
          id.append(kReplacement);
        } else {
          id.push_back(c);
        }
        continue;
      }

      case S::kAfterDoctypePublicId:
      case S::kBetweenDoctypeIds:
        if (IsSpace(c)) {
          ++pos_;
          // A second quoted string needs no SYSTEM keyword after a public identifier, nor a space
          // before it.
          state_ = S::kBetweenDoctypeIds;
        } else if (c == '>') {
          ++pos_;
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kDoctype);
        } else if (c == '"' || c == '\'') {
          ++pos_;
          has_system_id_ = true;
          system_id_.clear();
          state_ = c == '"' ? S::kDoctypeSystemIdDq : S::kDoctypeSystemIdSq;
        } else {
          force_quirks_ = true;
          state_ = S::kBogusDoctype;
        }
        continue;

      case S::kAfterDoctypeSystemId:
        if (IsSpace(c)) {
          ++pos_;
        } else if (c == '>') {
          ++pos_;
          state_ = S::kData;
          return Deliver(HtmlTokenKind::kDoctype);
        } else {
          // Unlike the other ways into kBogusDoctype, this one leaves force_quirks_ as it is: name
          // and identifiers are already complete.
          state_ = S::kBogusDoctype;
        }
        continue;

      case S::kBogusDoctype: {
        const char* p = in_.data() + pos_;
        const char* e = in_.data() + end_;
        const char* q =
            static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(e - p)));
        if (q == nullptr) {
          // Everything up to ">" is dropped, so the whole buffer can go and the next turn refills
          // it. The token keeps the fields read before.
          pos_ = end_;
          continue;
        }
        pos_ += static_cast<std::size_t>(q - p) + 1;
        state_ = S::kData;
        return Deliver(HtmlTokenKind::kDoctype);
      }

      // ---- CDATA section (reachable only as a starting state) ----
      case S::kCdataSection: {
        const char* p = in_.data() + pos_;
        const char* e = in_.data() + end_;
        const char* q =
            static_cast<const char*>(std::memchr(p, ']', static_cast<std::size_t>(e - p)));
        if (q == nullptr) q = e;
        text_.append(p, q);
        pos_ += static_cast<std::size_t>(q - p);
        if (q < e) {
          ++pos_;
          // The "]" is not in text_ yet; it is held until it is clear whether "]]>" follows.
          state_ = S::kCdataBracket;
        }
        if (text_.size() >= kMaxTextPiece) return Deliver(HtmlTokenKind::kText);
        continue;
      }

      case S::kCdataBracket:
        if (c == ']') {
          ++pos_;
          state_ = S::kCdataEnd;
        } else {
          text_.push_back(']');
          state_ = S::kCdataSection;
        }
        continue;

      case S::kCdataEnd:
        if (c == ']') {
          ++pos_;
          // One more "]" pushes the oldest held one into the text and two stay held, so "a]]]>"
          // gives "a]".
          text_.push_back(']');
        } else if (c == '>') {
          ++pos_;
          // The section ends without a token of its own; its text stays in text_ and joins what
          // kData adds.
          state_ = S::kData;
        } else {
          text_.append("]]");
          state_ = S::kCdataSection;
        }
        continue;
    }
  }
}

}  // namespace lexora::text
