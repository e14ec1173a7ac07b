#include "text/html_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <istream>

namespace lexora::text {

namespace {

enum TagRole : std::uint8_t {
  kSkipped = 1,   // its content is dropped; counted while open
  kHeading = 2,   // a blank line before and after
  kBlockEnd = 4,  // its end closes a block
  kLineBreak = 8,
  kWordBreak = 16,
};

struct TagEntry {
  std::string_view name;
  std::uint8_t roles;
};

// Sorted by name. "meta", "link" and "source" are skipped elements that are
// not counted: they have no end tag, so counting them would drop the rest
// of the document. "th" ends a block like "td".
constexpr std::array<TagEntry, 29> kTags = {{
    {"audio", kSkipped},    {"br", kLineBreak},   {"del", kSkipped},    {"div", kBlockEnd},
    {"form", kSkipped},     {"h1", kHeading},     {"h2", kHeading},     {"h3", kHeading},
    {"h4", kHeading},       {"h5", kHeading},     {"h6", kHeading},     {"iframe", kSkipped},
    {"noscript", kSkipped}, {"ol", kBlockEnd},    {"option", kSkipped}, {"p", kBlockEnd},
    {"s", kSkipped},        {"script", kSkipped}, {"select", kSkipped}, {"span", kBlockEnd},
    {"strike", kSkipped},   {"style", kSkipped},  {"svg", kSkipped},    {"td", kBlockEnd},
    {"th", kBlockEnd},      {"title", kSkipped},  {"ul", kBlockEnd},    {"video", kSkipped},
    {"wbr", kWordBreak},
}};

constexpr std::uint8_t kNotInTable = 0xFF;

// Index of `name` in kTags, or kNotInTable.
std::uint8_t IndexOf(std::string_view name) {
  const auto* it =
      std::lower_bound(kTags.begin(), kTags.end(), name,
                       [](const TagEntry& e, std::string_view n) { return e.name < n; });
  return it != kTags.end() && it->name == name ? static_cast<std::uint8_t>(it - kTags.begin())
                                               : kNotInTable;
}

std::uint8_t RolesOf(std::uint8_t index) { return index == kNotInTable ? 0 : kTags[index].roles; }

const std::uint8_t kOption = IndexOf("option");

// Length of the white-space character (Unicode White_Space) that begins or
// ends `s`, 0 if there is none. `s` is UTF-8.
std::size_t SpaceAtFront(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (s.size() >= 2 && b0 == 0xC2) {
    const auto b1 = static_cast<unsigned char>(s[1]);
    return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;
  }
  if (s.size() < 3) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  const auto b2 = static_cast<unsigned char>(s[2]);
  if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
  if (b0 == 0xE2 && b1 == 0x80) {
    return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
  }
  if (b0 == 0xE2) return b1 == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
  if (b0 == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
  return 0;
}

std::size_t SpaceAtBack(std::string_view s) {
  if (s.empty()) return 0;
  const auto last = static_cast<unsigned char>(s.back());
  if (last < 0x80) return last == ' ' || (last >= 0x09 && last <= 0x0D) ? 1 : 0;
  if (last >= 0xC0) return 0;
  // A lead byte can never be a continuation byte, so the character that
  // ends `s` begins at its last byte of 0xC0 or above.
  for (std::size_t n = 2; n <= 3 && n <= s.size(); ++n) {
    const auto b = static_cast<unsigned char>(s[s.size() - n]);
    if (b >= 0xC0) return SpaceAtFront(s.substr(s.size() - n)) == n ? n : 0;
    if (b < 0x80) return 0;
  }
  return 0;
}

bool IgnoredLink(std::string_view s) {
  return s.empty() || s == "#" || s == "javascript:void(0);" || s.starts_with("#") ||
         s.starts_with("mailto:") || s.starts_with("javascript:");
}

}  // namespace

void Parser::SetBaseURL(std::string_view url) {
  base_scheme_.clear();
  base_host_.clear();
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return;
  std::string_view rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  // The port goes; a bracketed IPv6 host keeps its colons.
  const std::size_t bracket = rest.rfind(']');
  const std::size_t port = rest.rfind(':');
  if (port != std::string_view::npos && (bracket == std::string_view::npos || port > bracket)) {
    rest = rest.substr(0, port);
  }
  base_scheme_ = url.substr(0, colon);
  base_host_ = rest;
}

std::string Parser::PrepareURL(const std::string& s) const {
  if (base_scheme_.empty()) return s;
  if (s.starts_with("//")) return base_scheme_ + ":" + s;
  if (s.starts_with("/")) return base_scheme_ + "://" + base_host_ + s;
  return s;
}

std::vector<std::string> Parser::Sorted(const std::unordered_set<std::string>& set,
                                        bool links) const {
  std::vector<std::string> out;
  out.reserve(set.size());
  for (const std::string& s : set) {
    if (links && IgnoredLink(s)) continue;
    out.push_back(PrepareURL(s));
  }
  std::sort(out.begin(), out.end());
  // Two addresses may resolve to one.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<ParseResult> Parser::Parse(std::string_view html) {
  HtmlTokenizer tokenizer(html, {.switch_content = true, .keep_comments = false, .track_offsets = track_offsets_});
  return Run(tokenizer);
}

std::vector<ParseResult> Parser::Parse(std::istream& in) {
  HtmlTokenizer tokenizer(in, {.switch_content = true, .keep_comments = false, .track_offsets = track_offsets_});
  return Run(tokenizer);
}

std::vector<ParseResult> Parser::Parse(HtmlReader read) {
  HtmlTokenizer tokenizer(std::move(read), {.switch_content = true,
                                            .keep_comments = false,
                                            .track_offsets = track_offsets_});
  return Run(tokenizer);
}

std::vector<ParseResult> Parser::Run(HtmlTokenizer& tokenizer) {
  links_.clear();
  iframes_.clear();
  images_.clear();
  skipped_open_.clear();
  skipped_count_.assign(kTags.size(), 0);
  at_break_ = true;
  text_buf_.clear();
  run_started_ = false;
  held_space_.clear();
  origins_.clear();

  for (;;) {
    const HtmlTokenKind kind = tokenizer.Next();
    if (kind == HtmlTokenKind::kText) {
      piece_ = tokenizer.Text();
      piece_origins_ = tokenizer.TextOrigins();
      OnText(piece_);
      continue;
    }
    EndRun();
    if (kind == HtmlTokenKind::kEnd) break;
    switch (kind) {
      case HtmlTokenKind::kStartTag:
        OnStartTag(tokenizer.TagName(), tokenizer.Attributes());
        break;
      case HtmlTokenKind::kEndTag:
        OnCloseTag(tokenizer.TagName());
        break;
      case HtmlTokenKind::kSelfClosingTag:
        OnStartTag(tokenizer.TagName(), tokenizer.Attributes());
        OnCloseTag(tokenizer.TagName());
        break;
      default:
        break;  // comments and DOCTYPEs carry no text
    }
  }

  std::vector<ParseResult> results(1);
  ParseResult& r = results.front();
  r.text = std::move(text_buf_);
  text_buf_ = std::string();
  r.links = Sorted(links_, true);
  r.images = Sorted(images_, false);
  r.iframes = Sorted(iframes_, false);
  if (track_offsets_) {
    r.source.origins_ = std::move(origins_);
    r.source.anchors_ = tokenizer.Anchors();
    origins_ = {};
  }
  return results;
}

void Parser::Break() {
  if (!at_break_) {
    text_buf_.append("\n\n");
    at_break_ = true;
  }
}

// Skipped elements are tracked the way a browser closes them: an end tag
// closes the innermost open element of its name and every skipped element
// opened inside it ("</select>" closes an "option" left open), an end tag
// with nothing of its name open is ignored, and an "option" start closes an
// "option" still open. So an omitted end tag inside a skipped element does
// not drop the rest of the document.
void Parser::OnStartTag(std::string_view name, std::span<const HtmlAttribute> attributes) {
  const std::uint8_t index = IndexOf(name);
  const std::uint8_t roles = RolesOf(index);
  if (roles & kSkipped) {
    if (index == kOption && !skipped_open_.empty() && skipped_open_.back() == kOption) {
      CloseSkipped(kOption);
    }
    skipped_open_.push_back(index);
    ++skipped_count_[index];
  }
  if (roles & kHeading) text_buf_.append("\n\n");
  // Addresses are collected inside skipped elements too.
  std::unordered_set<std::string>* set = nullptr;
  std::string_view key;
  if (name == "a") {
    set = &links_;
    key = "href";
  } else if (name == "img") {
    set = &images_;
    key = "src";
  } else if (name == "iframe") {
    set = &iframes_;
    key = "src";
  }
  if (set != nullptr) {
    for (const HtmlAttribute& a : attributes) {
      if (a.name == key) set->emplace(a.value);
    }
  }
  if (!skipped_open_.empty()) return;
  if (roles & kLineBreak) Break();
  if (roles & kWordBreak) at_break_ = true;
}

void Parser::CloseSkipped(std::uint8_t index) {
  if (skipped_count_[index] == 0) return;
  // Amortised: every element popped here was pushed once.
  for (;;) {
    const std::uint8_t top = skipped_open_.back();
    skipped_open_.pop_back();
    --skipped_count_[top];
    if (top == index) return;
  }
}

void Parser::OnCloseTag(std::string_view name) {
  const std::uint8_t index = IndexOf(name);
  const std::uint8_t roles = RolesOf(index);
  if (roles & kSkipped) CloseSkipped(index);
  if (!skipped_open_.empty()) return;
  if (roles & (kHeading | kBlockEnd)) Break();
}

void Parser::AppendContent(std::string_view s) {
  // Soft hyphens (U+00AD, bytes C2 AD) are removed.
  for (;;) {
    const std::size_t at = s.find("\xC2\xAD");
    if (at == std::string_view::npos) break;
    AppendPiece(s.substr(0, at));
    s.remove_prefix(at + 2);
  }
  AppendPiece(s);
}

// Appends `s`, a part of the current piece, with where it came from.
void Parser::AppendPiece(std::string_view s) {
  const std::size_t buf_at = text_buf_.size();
  text_buf_.append(s);
  if (!track_offsets_ || s.empty()) return;
  const auto from = static_cast<std::size_t>(s.data() - piece_.data()), to = from + s.size();
  auto it = std::upper_bound(piece_origins_.begin(), piece_origins_.end(), from,
                             [](std::size_t at, const TextOrigin& o) { return at < o.text_at; });
  if (it != piece_origins_.begin()) --it;
  for (; it != piece_origins_.end() && it->text_at < to; ++it) {
    const std::size_t lo = std::max(it->text_at, from), hi = std::min(it->text_at + it->text_len, to);
    if (lo >= hi) continue;
    const bool literal = it->text_len == it->input_len;
    origins_.push_back({buf_at + (lo - from), hi - lo, literal ? it->input_at + (lo - it->text_at) : it->input_at,
                        literal ? hi - lo : it->input_len});
  }
}

namespace {

// The origin that holds text byte `at`, or the last one before it; null when
// none begins at or before it.
const TextOrigin* Holding(const std::vector<TextOrigin>& origins, std::size_t at) {
  auto it = std::upper_bound(origins.begin(), origins.end(), at,
                             [](std::size_t a, const TextOrigin& o) { return a < o.text_at; });
  return it == origins.begin() ? nullptr : &*std::prev(it);
}

}  // namespace

std::size_t SourceMap::Begin(std::size_t at) const {
  const TextOrigin* o = Holding(origins_, at);
  if (o == nullptr) return origins_.empty() ? 0 : InputOffset(anchors_, origins_.front().input_at);
  std::size_t decoded = o->input_at + o->input_len;  // text after the stretch
  if (at < o->text_at + o->text_len) {
    decoded = o->text_len == o->input_len ? o->input_at + (at - o->text_at) : o->input_at;
  }
  return InputOffset(anchors_, decoded);
}

std::size_t SourceMap::End(std::size_t end) const {
  if (end == 0) return Begin(0);
  const TextOrigin* o = Holding(origins_, end - 1);
  if (o == nullptr) return Begin(0);
  std::size_t decoded = o->input_at + o->input_len;
  if (end < o->text_at + o->text_len && o->text_len == o->input_len) {
    decoded = o->input_at + (end - o->text_at);
  }
  return InputOffset(anchors_, decoded);
}

// A run of text may come in several pieces (see HtmlTokenizer); the run is
// trimmed as a whole, so white space at the end of a piece is held back
// until the run goes on with something else.
void Parser::OnText(std::string_view piece) {
  if (!skipped_open_.empty()) return;
  if (!run_started_) {
    while (std::size_t n = SpaceAtFront(piece)) piece.remove_prefix(n);
    if (piece.empty()) return;
    if (!at_break_) text_buf_.push_back(' ');
    at_break_ = false;
    run_started_ = true;
  }
  std::size_t body = piece.size();
  while (std::size_t n = SpaceAtBack(piece.substr(0, body))) body -= n;
  if (body == 0) {
    held_space_.append(piece);
    return;
  }
  text_buf_.append(held_space_);
  held_space_.clear();
  AppendContent(piece.substr(0, body));
  held_space_.append(piece.substr(body));
}

void Parser::EndRun() {
  run_started_ = false;
  held_space_.clear();
}

}  // namespace lexora::text
