// The tokenizer: a state machine over normalised characters.
//
// Reading. Bytes come from a ByteInput (plain, or gunzipped) through a 4 KiB
// window, or straight from memory for in-memory text. Each character is
// decoded from UTF-8 (a byte that starts no valid sequence is U+FFFD and
// consumes one byte), normalised and classified by one row of CharInfo: a
// table row for code points below U+0800, ICU for the rest (char_class.h).
// An em or en dash is first handed to the states as a space, then as "-":
// that ends the word under construction, so a dash is always a token of its
// own while a plain hyphen joins words.
//
// States (mode_), and what the word (mkr1_) holds in each:
//    0 between tokens                       -
//    1 in a word                            the word
//    2 a word and one connector (. - / : @) the word; prevRune_ = connector
//    3 a web scheme word and ":"            the scheme word
//    4 a scheme word, ":" and "/"           the scheme word
//    5 in a web address                     the address so far
//    6 in a hashtag                         "#" and what follows
//    7 a word and an apostrophe             the word; mkr2_ empty
//    8 letters after an apostrophe          the word; mkr2_ = the letters
//    9 "@" that starts a token              "@"
//   10 in a mention                         "@" and what follows
// A connector between two runs of word characters joins them ("e-mail",
// "3.14", "12:30", "a@b.c"); a connector followed by anything else is
// emitted as a token of its own. A scheme word (file, ftp, http, https,
// sftp) followed by "://" starts a web address that takes every character up
// to the next space. States 3, 4 and 7 to 10, on a character they do not
// take, go to state 0 and hand it the same character at once.
//
// The queue. Finished tokens go into a Buffer of 5. Token() hands out the
// oldest queued token before reading another character, so the queue is empty
// whenever a character is read, and one character queues at most four tokens
// (state 4 emits word, ":" and "/" and the re-dispatch in state 0 one
// punctuation mark; a dash's extra space queues at most three before its "-"
// adds one): the queue never overflows. Emit() asserts it.
//
// Speed. Fast() runs the common shape of text (ASCII white space, a word of
// one- and two-byte characters, an ASCII white space) straight from the
// window without the per-character dispatch; it does exactly what states 0
// and 1 would do with those characters and leaves everything else to the
// general path (Next, then OnRune).
//
// End of input flushes what the state holds (onEnd): the word, the held
// connector, the pending ":" and "/", or the apostrophe and its letters; a
// lone "@" is dropped.

#include "text/tokenizer.h"

#include <cassert>
#include <cstring>

#include "text/byte_input.h"

namespace lexora::text {
namespace {

using internal::CharInfo;

constexpr std::size_t kWindow = 4096;
constexpr std::size_t kCarry = 4;  // room for a UTF-8 sequence cut by a read

constexpr CharInfo kSpaceChar = {{' ', 0, 0, 0}, 1, internal::kSpace, 0, 0};

bool IsConnector(char a) { return a == '.' || a == '-' || a == '/' || a == ':' || a == '@'; }

// Whether the word, lower-cased, is one of the web schemes. The word is valid
// UTF-8 (the tokenizer writes only encoded characters); with case kept it may
// hold capitals, including non-ASCII ones whose lower case is ASCII.
bool IsWebScheme(std::string_view word) {
  if (word.size() < 3 || word.size() > 5 * 4) return false;
  char low[5];
  std::size_t n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(word.data());
  const auto* end = p + word.size();
  while (p < end) {
    if (n == 5) return false;
    char32_t cp;
    if (*p < 0x80) {
      cp = *p++;
    } else if (*p < 0xE0) {
      cp = (static_cast<char32_t>(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
      p += 2;
    } else if (*p < 0xF0) {
      cp = (static_cast<char32_t>(p[0] & 0x0F) << 12) | (static_cast<char32_t>(p[1] & 0x3F) << 6) |
           (p[2] & 0x3F);
      p += 3;
    } else {
      return false;  // nothing above U+FFFF lower-cases to ASCII
    }
    cp = internal::SimpleLower(cp);
    if (cp >= 0x80) return false;
    low[n++] = static_cast<char>(cp);
  }
  std::string_view w(low, n);
  return w == "http" || w == "https" || w == "ftp" || w == "sftp" || w == "file";
}

}  // namespace

void Tokenizer::Builder::Grow(std::size_t need) {
  std::size_t cap = cap_ < 64 ? 64 : cap_;
  while (cap - size_ < need) cap *= 2;
  std::unique_ptr<char[]> data(new char[cap]);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  cap_ = cap;
}

Tokenizer::Tokenizer(std::unique_ptr<Reader> owned, internal::ByteInput* input, Options options)
    : ownedReader_(std::move(owned)),
      rd_(input),
      caseSensitive_(options.caseSensitive),
      table_(options.caseSensitive ? &internal::KeepCaseTable() : &internal::LowerCaseTable()) {}

Tokenizer::~Tokenizer() { Close(); }

NewTokenizerResult Tokenizer::Make(std::unique_ptr<Tokenizer> t) {
  util::Status opened = t->rd_->Open();
  if (!opened.ok()) return {nullptr, std::move(opened)};
  std::string_view all = t->rd_->InMemory();
  if (!all.empty()) {
    t->pos_ = reinterpret_cast<const unsigned char*>(all.data());
    t->end_ = t->pos_ + all.size();
    t->final_ = true;
  }
  return {std::move(t), util::Status::Ok()};
}

NewTokenizerResult Tokenizer::New(std::string_view text, Options options) {
  return Make(
      std::unique_ptr<Tokenizer>(new Tokenizer(nullptr, new internal::ByteInput(text), options)));
}

NewTokenizerResult Tokenizer::New(Reader& reader, Options options) {
  return Make(
      std::unique_ptr<Tokenizer>(new Tokenizer(nullptr, new internal::ByteInput(reader), options)));
}

NewTokenizerResult Tokenizer::New(std::istream& in, Options options) {
  auto owned = std::make_unique<IstreamReader>(in);
  auto* input = new internal::ByteInput(*owned);
  return Make(std::unique_ptr<Tokenizer>(new Tokenizer(std::move(owned), input, options)));
}

void Tokenizer::Close() { rd_->Close(); }

// Moves the unread tail (a partial UTF-8 sequence at most) to the front of
// the window and reads behind it until a whole sequence fits or input ends.
void Tokenizer::Refill() {
  if (!window_) window_.reset(new char[kWindow + kCarry]);
  auto rest = static_cast<std::size_t>(end_ - pos_);
  if (rest > 0) std::memmove(window_.get(), pos_, rest);
  std::size_t have = rest;
  while (have < kCarry) {
    std::size_t n = rd_->Read(window_.get() + have, kWindow + kCarry - have);
    if (n == 0) {
      final_ = true;
      break;
    }
    have += n;
  }
  pos_ = reinterpret_cast<const unsigned char*>(window_.get());
  end_ = pos_ + have;
}

inline bool Tokenizer::Next(CharInfo* c) {
  if (end_ - pos_ < static_cast<std::ptrdiff_t>(kCarry) && !final_) Refill();
  if (pos_ >= end_) return false;
  unsigned b0 = pos_[0];
  if (b0 < 0x80) {
    *c = table_->low[b0];
    pos_ += 1;
    return true;
  }
  if (b0 - 0xC2u < 0x1Eu && end_ - pos_ >= 2 && (pos_[1] & 0xC0u) == 0x80u) {
    *c = table_->low[((b0 & 0x1Fu) << 6) | (pos_[1] & 0x3Fu)];
    pos_ += 2;
    return true;
  }
  return NextSlow(c);
}

// Three- and four-byte sequences and invalid bytes. Valid means the shortest
// form of a scalar value: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool Tokenizer::NextSlow(CharInfo* c) {
  auto avail = static_cast<std::size_t>(end_ - pos_);
  unsigned b0 = pos_[0];
  std::size_t len = 0;
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  }
  bool valid = len > 0 && avail >= len && pos_[1] >= lo && pos_[1] <= hi;
  for (std::size_t i = 2; valid && i < len; ++i) valid = (pos_[i] & 0xC0u) == 0x80u;
  if (!valid) {
    *c = internal::kReplacement;
    pos_ += 1;
    return true;
  }
  char32_t cp = b0 & (0xFFu >> (len + 1));
  for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (pos_[i] & 0x3Fu);
  pos_ += len;
  *c = cp < internal::kTableSize ? table_->low[cp] : internal::Describe(cp, caseSensitive_);
  return true;
}

// The row of a one- or two-byte character at p (two bytes readable), with
// its length; null for anything else.
inline const CharInfo* Quick(const CharInfo* low, const unsigned char* p, std::size_t* len) {
  unsigned b0 = p[0];
  if (b0 < 0x80) {
    *len = 1;
    return &low[b0];
  }
  if (b0 - 0xC2u < 0x1Eu && (p[1] & 0xC0u) == 0x80u) {
    *len = 2;
    return &low[((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
  }
  return nullptr;
}

// The hot loop of states 0 and 1, for the common shape of text: ASCII white
// space, a word of one- and two-byte characters, an ASCII white space. It
// does exactly what the general path would do with these characters, and
// leaves everything else (and the last byte of the window) to it. Returns
// true when it has queued a word.
inline bool Tokenizer::Fast() {
  const CharInfo* low = table_->low;
  const unsigned char* p = pos_;
  std::size_t len;
  if (mode_ == 0) {
    while (p < end_ && *p < 0x80 && low[*p].cls == internal::kSpace) ++p;
    const CharInfo* c;
    if (end_ - p < 2 || (c = Quick(low, p, &len)) == nullptr || c->cls != internal::kAlNum) {
      pos_ = p;
      return false;
    }
    Start(*c);
    mode_ = 1;
    p += len;
  }
  while (end_ - p >= 2) {
    const CharInfo* c = Quick(low, p, &len);
    if (c == nullptr || c->cls != internal::kAlNum) break;
    mkr1_.Append(*c);
    p += len;
  }
  if (p < end_ && *p < 0x80 && low[*p].cls == internal::kSpace) {
    pos_ = p + 1;
    EmitWord();
    mode_ = 0;
    return true;
  }
  pos_ = p;
  return false;
}

inline std::string_view Tokenizer::Pop() {
  std::string_view token = buffer_.Get(0);
  buffer_.Shift(1);
  return token;
}

void Tokenizer::Emit(std::string_view token) {
  assert(!buffer_.Full() && "token queue overflow");
  assert(!token.empty() && "empty token");
  buffer_.Push(token);
}

std::optional<std::string_view> Tokenizer::Token() {
  if (!buffer_.Empty()) return Pop();
  if (endDone_) return std::nullopt;
  CharInfo c;
  for (;;) {
    if (mode_ <= 1 && Fast()) return Pop();
    if (!Next(&c)) {
      OnEnd();
      if (!buffer_.Empty()) return Pop();
      return std::nullopt;
    }
    if (c.dash) OnRune(kSpaceChar);
    OnRune(c);
    if (!buffer_.Empty()) return Pop();
  }
}

void Tokenizer::State0(const CharInfo& c) {
  switch (c.cls) {
    case internal::kAlNum:
      Start(c);
      mode_ = 1;
      return;
    case internal::kPunct:
      if (c.Ascii() == '#') {
        Start(c);
        mode_ = 6;
      } else if (c.Ascii() == '@') {
        Start(c);
        mode_ = 9;
      } else {
        EmitChar(c);
      }
      return;
    default:  // space, other
      return;
  }
}

void Tokenizer::State1Punct(const CharInfo& c) {
  char a = c.Ascii();
  if (a == ':' && IsWebScheme(mkr1_.View())) {
    mode_ = 3;
  } else if (IsConnector(a)) {
    prevRune_ = a;
    mode_ = 2;
  } else if (a == '#') {
    EmitWord();
    Start(c);
    mode_ = 6;
  } else if (a == '\'') {
    mkr2_.Reset();
    mode_ = 7;
  } else {
    EmitWord();
    EmitChar(c);
    mode_ = 0;
  }
}

void Tokenizer::SinQuote() {
  mkr1_.Append(std::string_view("'"));
  mkr1_.Append(mkr2_.View());
  EmitWord();
}

void Tokenizer::OnRune(const CharInfo& c) {
  switch (mode_) {
    case 0:
      State0(c);
      return;
    case 1:
      switch (c.cls) {
        case internal::kAlNum:
          mkr1_.Append(c);
          return;
        case internal::kPunct:
          State1Punct(c);
          return;
        default:  // space ends the word; other ends it and is dropped
          EmitWord();
          mode_ = 0;
          return;
      }
    case 2: {
      const char prev[1] = {prevRune_};
      if (c.cls == internal::kAlNum) {
        mkr1_.Append(std::string_view(prev, 1));
        mkr1_.Append(c);
        mode_ = 1;
        return;
      }
      EmitWord();
      Emit(std::string_view(prev, 1));
      mode_ = 0;
      if (c.Ascii() == '#') {
        Start(c);
        mode_ = 6;
      } else if (c.cls == internal::kPunct) {
        EmitChar(c);
      }
      return;
    }
    case 3:
      if (c.Ascii() == '/') {
        mode_ = 4;
        return;
      }
      EmitWord();
      Emit(":");
      mode_ = 0;
      State0(c);
      return;
    case 4:
      if (c.Ascii() == '/') {
        mkr1_.Append(std::string_view("://"));
        mode_ = 5;
        return;
      }
      EmitWord();
      Emit(":");
      Emit("/");
      mode_ = 0;
      State0(c);
      return;
    case 5:
      if (c.cls == internal::kSpace) {
        EmitWord();
        mode_ = 0;
      } else {
        mkr1_.Append(c);  // an address takes punctuation and other characters
      }
      return;
    case 6:
      switch (c.cls) {
        case internal::kAlNum:
          mkr1_.Append(c);
          return;
        case internal::kPunct:
          EmitWord();
          if (c.Ascii() == '#') {
            Start(c);  // stay in 6
          } else {
            EmitChar(c);
            mode_ = 0;
          }
          return;
        default:
          EmitWord();
          mode_ = 0;
          return;
      }
    case 7:
      if (c.cls == internal::kAlNum) {
        mkr2_.Append(c);
        mode_ = 8;
        return;
      }
      EmitWord();
      Emit("'");
      mode_ = 0;
      State0(c);
      return;
    case 8:
      if (c.cls == internal::kAlNum) {
        mkr2_.Append(c);
        return;
      }
      SinQuote();
      mode_ = 0;
      State0(c);
      return;
    case 9:
      if (c.cls == internal::kAlNum) {
        mkr1_.Append(c);
        mode_ = 10;
        return;
      }
      mode_ = 0;  // the lone at sign is dropped
      State0(c);
      return;
    case 10:
      if (c.cls == internal::kAlNum) {
        mkr1_.Append(c);
        return;
      }
      EmitWord();
      mode_ = 0;
      State0(c);
      return;
    default:
      assert(false && "bad tokenizer state");
      return;
  }
}

void Tokenizer::OnEnd() {
  endDone_ = true;
  const char prev[1] = {prevRune_};
  switch (mode_) {
    case 1:
    case 5:
    case 6:
    case 10:
      EmitWord();
      break;
    case 2:
      EmitWord();
      Emit(std::string_view(prev, 1));
      break;
    case 3:
      EmitWord();
      Emit(":");
      break;
    case 4:
      EmitWord();
      Emit(":");
      Emit("/");
      break;
    case 7:
      EmitWord();
      Emit("'");
      break;
    case 8:
      SinQuote();
      break;
    default:  // 0, and 9 whose lone at sign is dropped
      break;
  }
  mode_ = 0;
}

}  // namespace lexora::text
