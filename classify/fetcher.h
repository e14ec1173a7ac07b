#ifndef LEXORA_CLASSIFY_FETCHER_H_
#define LEXORA_CLASSIFY_FETCHER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "classify/store.h"
#include "text/buffer.h"
#include "text/reader.h"
#include "text/tokenizer.h"
#include "word/stem.h"

namespace lexora::classify {

class Fetcher;

// What Fetcher::New gives: a fetcher, or the reason there is none.
struct [[nodiscard]] NewFetcherResult {
  std::unique_ptr<Fetcher> fetcher;  // null on failure
  std::string error;                 // empty on success
};

// Turns a text into classifier tokens: stemmed words, and the multi-word
// expressions its sequence list or its stop list knows, joined with "_".
//
// Each token of the tokenizer is stemmed (stems joined with "|"; a token
// whose stems come out empty stays as it is) and pushed into a window of ten.
// Each Token() call tops the window up and hands out the longest run of the
// first n >= 2 words whose join the sequence list, or else the stop list,
// accepts (the sequence list is asked first at each length); with no such
// run, the first word alone. Single words are never tested here: the
// classifier applies the stop test to every token it receives.
//
// Since the stop list accepts any text holding "@" or ":", a window holding
// such a word, with at least two words in it, comes out whole as one token.
//
// Speed: the lists' hints (Store::Absorbs, Store::Extends) let the fetcher
// skip joins that cannot match, with the same tokens as probing every
// length: see seachSeq in fetcher.cc.
//
// Lifetime: the text or reader, the stores and the stemmer's tables must
// outlive the fetcher.
// Thread safety: one fetcher is used by one thread at a time; any number may
// run at once (they share only read-only lists and tables).
class Fetcher {
 public:
  static constexpr int kWindow = 10;

  // Checks, in this order: a reader ("invalid input"), a sequence list
  // ("invalid sequence storage"), a stop list ("invalid stop storage"); then
  // makes the tokenizer (its error is passed on unchanged). Stems with the
  // module-level stemmer unless a processor is given.
  static NewFetcherResult New(text::Reader* reader, const Store* seq, const Store* stop);
  static NewFetcherResult New(text::Reader* reader, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr);
  // The same over a text held in memory (read in place, never "no reader").
  static NewFetcherResult New(std::string_view text, const Store* seq, const Store* stop);
  static NewFetcherResult New(std::string_view text, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr);

  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;
  ~Fetcher();

  // The next classifier token, or nullopt when the text is used up (and on
  // every call after that). The view stays valid until the next call.
  std::optional<std::string_view> Token();

  // Closes the tokenizer. Never fails; idempotent. The destructor calls it.
  void Close();

 private:
  Fetcher(std::unique_ptr<text::Tokenizer> tokenizer, const Store* seq, const Store* stop,
          const word::stem::Processor& lr);
  template <typename Input>
  static NewFetcherResult Make(Input& input, const Store* seq, const Store* stop,
                               const word::stem::Processor& lr);
  std::string_view seachSeq();
  // Drops the n oldest words of the window.
  void Shift(int n);

  text::Buffer buf_{kWindow};  // stemmed words read ahead, oldest first
  // Bit i set: a list absorbs the word at window position i.
  std::uint32_t absorbed_ = 0;
  const Store* seqDB_;
  const Store* stopDB_;
  std::unique_ptr<text::Tokenizer> tokenizer_;
  word::stem::Processor lr_;
  std::string join_;   // scratch of seachSeq; holds the token handed out
  std::string stems_;  // scratch of Token: the stems of the token read
};

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_FETCHER_H_
