#ifndef LEXORA_CLASSIFY_FETCHER_H_
#define LEXORA_CLASSIFY_FETCHER_H_

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "classify/store.h"

namespace lexora::classify {

// Seams of the fetcher: where its raw tokens and its stems come from.
// TODO(classify): replace with the tokenizer and the stemmer once they land.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  // The next token, or nullopt at the end; a view valid until the next call.
  virtual std::optional<std::string_view> Token() = 0;
  virtual void Close() {}
};
class Stemmer {
 public:
  virtual ~Stemmer() = default;
  // The stems of a word joined with "|"; may be empty.
  virtual std::string ProcessToString(std::string_view word) const = 0;
};

class Fetcher;

// What Fetcher::New gives: a fetcher, or the reason there is none.
struct [[nodiscard]] NewFetcherResult {
  std::unique_ptr<Fetcher> fetcher;  // null on failure
  std::string error;                 // empty on success
};

// Turns a text into classifier tokens: stemmed words, and the multi-word
// expressions its sequence list or its stop list knows, joined with "_".
//
// It keeps up to ten stemmed words read ahead in a window. Each Token() call
// tops the window up and then hands out the longest run of the first n >= 2
// words whose join the sequence list knows, or else the stop list (the
// sequence list is asked first at each length); with no such run, the first
// word alone. Single words are never tested against the lists here.
//
// Lifetime: the source, stemmer and stores must outlive the fetcher.
// Thread safety: one fetcher is used by one thread at a time; any number may
// run at once (they share only read-only lists and tables).
class Fetcher {
 public:
  static constexpr int kWindow = 10;

  // Checks, in this order: a source ("invalid input"), a sequence list
  // ("invalid sequence storage"), a stop list ("invalid stop storage").
  static NewFetcherResult New(std::unique_ptr<TokenSource> source, const Stemmer* stemmer,
                              const Store* seq, const Store* stop);

  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;
  ~Fetcher();

  // The next classifier token, or nullopt when the text is used up (and on
  // every call after that). The view stays valid until the next call.
  std::optional<std::string_view> Token();

  // Closes the token source. Never fails; idempotent.
  void Close();

 private:
  Fetcher(std::unique_ptr<TokenSource> source, const Stemmer* stemmer, const Store* seq,
          const Store* stop);
  std::string_view seachSeq();

  // The window: a ring of kWindow stemmed words, oldest at first_.
  std::array<std::string, kWindow> words_;
  int first_ = 0;
  int used_ = 0;

  const Store* seqDB_;
  const Store* stopDB_;
  std::unique_ptr<TokenSource> tokenizer_;
  const Stemmer* lr_;
  std::string join_;  // scratch: the join of the window, and the token handed out
};

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_FETCHER_H_
