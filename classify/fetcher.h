#ifndef LEXORA_CLASSIFY_FETCHER_H_
#define LEXORA_CLASSIFY_FETCHER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "classify/store.h"
#include "classify/vocabulary.h"
#include "text/reader.h"
#include "text/tokenizer.h"
#include "util/function_ref.h"
#include "util/status.h"
#include "word/stem.h"

namespace lexora::classify {

class Fetcher;

// What Fetcher::New gives: a fetcher, or the reason there is none.
struct [[nodiscard]] NewFetcherResult {
  std::unique_ptr<Fetcher> fetcher;  // null on failure
  util::Status status;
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
// Speed: the lists' hints (Store::Absorbs, Store::Extends, Store::Follows)
// let the fetcher skip joins that cannot match, with the same tokens as
// probing every length: see SearchJoins and Pair in fetcher.cc. What it
// derives from one token of the tokenizer (its word and the lists' hints
// about the word) it keeps in a Vocabulary, which outlives the document when
// the stemmer and the lists are stamped (see classify/vocabulary.h): a token
// seen before, in this document or an earlier one of the same thread, costs
// one hash probe, made while it is read ahead. The fetcher
// reads the tokenizer kAhead tokens ahead of the window, so that the
// vocabulary's memory for a token is on its way before the token is looked
// up (the reading ahead changes no token).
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
  // The same with a memo (see Memo) whose values depend on `memo_context`, a
  // stamp (word/serial.h) of what the caller derives them from; 0: no memo.
  static NewFetcherResult New(text::Reader* reader, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr, std::uint64_t memo_context);
  static NewFetcherResult New(std::string_view text, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr, std::uint64_t memo_context);

  // The value a memo holds before its first write.
  static constexpr std::uint32_t kMemoUnset = Vocabulary::kMemoUnset;

  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;
  ~Fetcher();

  // The next classifier token, or nullopt when the text is used up (and on
  // every call after that). The view stays valid until the next call.
  std::optional<std::string_view> Token();

  // A number the caller keeps with the token last handed out, or nullptr.
  // There is one when the fetcher has a memo context and the token is one
  // word of the tokenizer or the join of two (not a longer join, nor a
  // window joined whole for a word with "@" or ":"). It holds kMemoUnset
  // until the caller writes to it, then what was written, for every later
  // token of the same text in this fetcher and in later ones of the same
  // thread with the same stemmer, lists and memo context (or less long: a
  // memo may be forgotten). So the value written must follow from the
  // token's text and the context alone, and must not be kMemoUnset. Valid
  // until the next Token call.
  std::uint32_t* Memo() { return memo_; }

  // From now on, calls foresee(word) with the word of every token new to
  // the vocabulary, when it is added: some tokens before that word is handed
  // out, so that a memo's writer can start fetching what it will look the
  // word up in. A hint: what foresee does must change no answer. The
  // callable must outlive the fetcher.
  void Foresee(util::FunctionRef<void(std::string_view)> foresee) { foresee_ = foresee; }

  // Closes the tokenizer. Never fails; idempotent. The destructor calls it.
  void Close();

 private:
  struct Pending;

  Fetcher(std::unique_ptr<text::Tokenizer> tokenizer, const Store* seq, const Store* stop,
          const word::stem::Processor& lr, std::uint64_t memo_context);
  template <typename Input>
  static NewFetcherResult Make(Input& input, const Store* seq, const Store* stop,
                               const word::stem::Processor& lr, std::uint64_t memo_context);
  // Reads tokens of the tokenizer ahead, up to kAhead not yet looked up.
  void ReadAhead();
  // The vocabulary id of a token read ahead, added when new.
  std::uint32_t Lookup(const Pending& token);
  // The part of Lookup for a token the vocabulary lacks.
  std::uint32_t AddNew(std::string_view raw, std::uint64_t hash);
  // Makes room in the full vocabulary, keeping the words in the window.
  void Renew();
  std::string_view seachSeq();
  // The part of seachSeq for a window that may begin with a join.
  std::string_view SearchJoins();
  // The lists' answers about the join of the first two words of the window
  // (Vocabulary pair flags), as far as the rules read them.
  std::uint8_t Pair();
  // The lists that may accept or extend the join of two words with these
  // entry flags, those the first word Extends and the second Follows, as
  // their Follows flags (kSeqFollows, kStopFollows).
  static std::uint8_t Joinable(std::uint8_t first, std::uint8_t second) {
    static_assert(Vocabulary::kSeqFollows == Vocabulary::kSeqExtends << 2 &&
                  Vocabulary::kStopFollows == Vocabulary::kStopExtends << 2);
    return static_cast<std::uint8_t>((first << 2) & second &
                                     (Vocabulary::kSeqFollows | Vocabulary::kStopFollows));
  }
  // Joins the words at window positions [0, n) with "_" into join_.
  void JoinFirst(int n);
  // Drops the n oldest words of the window.
  void Shift(int n);

  // The vocabulary id of the word at window position i, and its entry's
  // flags (kept beside the id, so that the rules read no entry).
  std::uint32_t& At(int i) { return window_[(first_ + i) & (kRing - 1)]; }
  std::uint8_t& FlagsAt(int i) { return flags_[(first_ + i) & (kRing - 1)]; }

  // The window: vocabulary ids of the words read ahead, oldest first, in a
  // ring of kRing >= kWindow slots from first_ on.
  static constexpr int kRing = 16;
  static_assert(kRing >= kWindow && (kRing & (kRing - 1)) == 0);
  std::array<std::uint32_t, kRing> window_{};
  std::array<std::uint8_t, kRing> flags_{};
  int first_ = 0;
  int len_ = 0;
  // Tokens read from the tokenizer but not yet looked up, oldest first, in a
  // ring from aheadFirst_ on: their bytes (the tokenizer's view lasts only
  // until its next token) and hashes. Each asks for its vocabulary slot when
  // read, and for its entry kEntryAhead tokens later, so that a lookup finds
  // them at hand.
  struct Pending {
    static constexpr std::size_t kInline = 48;
    std::array<char, kInline> bytes;
    std::string longer;  // the bytes of a token longer than kInline
    std::size_t size = 0;
    std::uint64_t hash = 0;
    // The id Vocabulary::PrefetchEntry gave for the hash, or kNone.
    std::uint32_t candidate = Vocabulary::kNone;
    void Assign(std::string_view token);
    std::string_view View() const {
      return size <= kInline ? std::string_view(bytes.data(), size) : std::string_view(longer);
    }
  };
  static constexpr int kAhead = 16;
  static constexpr int kEntryAhead = 8;
  static_assert((kAhead & (kAhead - 1)) == 0);
  std::array<Pending, kAhead> ahead_;
  int aheadFirst_ = 0;
  int aheadLen_ = 0;
  bool drained_ = false;  // the tokenizer has no more tokens
  // Bit i set: a list absorbs the word at window position i.
  std::uint32_t absorbed_ = 0;
  const Store* seqDB_;
  const Store* stopDB_;
  std::unique_ptr<text::Tokenizer> tokenizer_;
  word::stem::Processor lr_;
  std::unique_ptr<Vocabulary> vocabulary_;
  bool memos_;                     // a memo context was given
  std::optional<util::FunctionRef<void(std::string_view)>> foresee_;
  std::uint32_t* memo_ = nullptr;  // Memo() of the token last handed out
  std::string join_;               // scratch of seachSeq; holds the token handed out
  std::string stems_;              // scratch of Lookup: the stems of the token read
};

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_FETCHER_H_
