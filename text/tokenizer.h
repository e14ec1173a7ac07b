#ifndef LEXORA_TEXT_TOKENIZER_H_
#define LEXORA_TEXT_TOKENIZER_H_

#include <cstddef>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/buffer.h"
#include "text/char_class.h"
#include "text/reader.h"
#include "util/status.h"

namespace lexora::text {

namespace internal {
class ByteInput;
}  // namespace internal

class Tokenizer;

// What Tokenizer::New gives: a tokenizer, or the reason there is none.
struct [[nodiscard]] NewTokenizerResult {
  std::unique_ptr<Tokenizer> tokenizer;  // null on failure
  util::Status status;
};

// Splits UTF-8 text into the token stream every analysis works on: lower-cased
// words (with inner dots, hyphens, solidi, colons and at signs), numbers, web
// addresses, hashtags, mentions, words with an apostrophe, and single
// punctuation marks. "ё" is folded to "е" and typographic quotes, dashes and
// the ellipsis to their ASCII forms. See tokenizer.cc for the state machine.
//
// Input: any bytes. Input starting with the gzip signature (0x1F 0x8B) is
// decompressed first (members read one after another as one stream); a broken
// first header makes New fail, any later fault ends the input there. Each
// byte that starts no valid UTF-8 sequence reads as U+FFFD (never part of a
// token, except inside a web address).
//
// Use:
//   auto [tok, status] = Tokenizer::New(text);
//   if (!tok) return status;
//   while (auto token = tok->Token()) Use(*token);
//
// Lifetime: the text, reader or stream given to New must outlive the
// tokenizer (it is read lazily). A token returned by Token() is a view into
// the tokenizer's own storage: it stays valid and unchanged until the next
// call of Token() or the tokenizer's destruction (Close() leaves it alone);
// copy it to keep it longer.
//
// Cost: no allocation per token or per character once the token builders
// and the queue's slots have grown to the longest token seen; the tokenizer
// holds the current token, at most four queued ones and a 4 KiB input window,
// whatever the size of the text.
//
// Thread safety: one tokenizer is used by one thread at a time. Any number of
// tokenizers may run at once (the shared character tables are read-only).
class Tokenizer {
 public:
  struct Options {
    // Keep the case of letters (the rewrite table still applies: "Ё" -> "е").
    bool caseSensitive = false;
  };

  // Tokenizes `text`, read in place (no copy).
  static NewTokenizerResult New(std::string_view text, Options options);
  static NewTokenizerResult New(std::string_view text) { return New(text, Options{}); }
  static NewTokenizerResult New(const char* text, Options options) {
    return New(std::string_view(text), options);
  }
  static NewTokenizerResult New(const char* text) { return New(std::string_view(text)); }
  // A temporary string would be gone before it is read.
  static NewTokenizerResult New(std::string&& text, Options options) = delete;
  static NewTokenizerResult New(std::string&& text) = delete;
  // Tokenizes what `reader` gives; the reader is not closed.
  static NewTokenizerResult New(Reader& reader, Options options);
  static NewTokenizerResult New(Reader& reader) { return New(reader, Options{}); }
  // Tokenizes a stream up to its end or its first failure.
  static NewTokenizerResult New(std::istream& in, Options options);
  static NewTokenizerResult New(std::istream& in) { return New(in, Options{}); }

  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;
  ~Tokenizer();

  // The next token (never empty), or nullopt at the end of the input; once
  // nullopt has been returned every later call returns it too. Read errors
  // are not reported: they end the input, after the tokens built so far.
  std::optional<std::string_view> Token();

  // Releases the decompressor of compressed input (a compressed stream then
  // ends after what was already decompressed). Idempotent; the destructor
  // calls it. Does not close the reader given to New.
  void Close();

 private:
  using CharInfo = internal::CharInfo;

  // Appends UTF-8 bytes; grows geometrically, never shrinks.
  class Builder {
   public:
    void Reset() { size_ = 0; }
    void Append(const CharInfo& c) {
      if (cap_ - size_ < 4) Grow(4);
      __builtin_memcpy(data_.get() + size_, c.utf8, 4);
      size_ += c.len;
    }
    void Append(std::string_view s) {
      if (cap_ - size_ < s.size()) Grow(s.size());
      __builtin_memcpy(data_.get() + size_, s.data(), s.size());
      size_ += s.size();
    }
    std::string_view View() const { return {data_.get(), size_}; }

   private:
    void Grow(std::size_t need);
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
  };

  Tokenizer(std::unique_ptr<Reader> owned, internal::ByteInput* input, Options options);
  static NewTokenizerResult Make(std::unique_ptr<Tokenizer> t);

  bool Next(CharInfo* c);
  bool NextSlow(CharInfo* c);
  bool Fast();
  void Refill();
  std::string_view Pop();
  void Emit(std::string_view token);
  void EmitChar(const CharInfo& c) { Emit({c.utf8, c.len}); }
  void EmitWord() { Emit(mkr1_.View()); }
  void Start(const CharInfo& c) {
    mkr1_.Reset();
    mkr1_.Append(c);
  }
  void OnRune(const CharInfo& c);
  void State0(const CharInfo& c);
  void State1Punct(const CharInfo& c);
  void SinQuote();
  void OnEnd();

  std::unique_ptr<Reader> ownedReader_;  // the adapter New made, if any
  std::unique_ptr<internal::ByteInput> rd_;
  Buffer buffer_{5};   // finished tokens not yet handed out
  int mode_ = 0;       // current state, 0 to 10
  Builder mkr1_;       // the token under construction
  Builder mkr2_;       // letters after an apostrophe (states 7 and 8)
  char prevRune_ = 0;  // the connector held in state 2 (always ASCII)
  bool endDone_ = false;
  bool caseSensitive_ = false;
  const internal::CharTable* table_;

  // Input window [pos_, end_): the whole text for plain in-memory input,
  // else a 4 KiB buffer refilled from rd_ with a partial UTF-8 sequence
  // carried over. final_: no bytes follow end_.
  std::unique_ptr<char[]> window_;
  const unsigned char* pos_ = nullptr;
  const unsigned char* end_ = nullptr;
  bool final_ = false;
};

}  // namespace lexora::text

#endif  // LEXORA_TEXT_TOKENIZER_H_
