#ifndef LEXORA_CLASSIFY_FETCHER_H_
#define LEXORA_CLASSIFY_FETCHER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classify/lexicon.h"
#include "classify/store.h"
#include "text/reader.h"
#include "text/tokenizer.h"
#include "util/status.h"
#include "word/stem.h"
#include "word/string_table.h"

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
// Speed: a token of the lexicon costs one lookup there, made ready while the
// tokenizer is read ahead; any other is stemmed once per text. The lists'
// hints about each word (Lexicon::HintsOf) let the fetcher skip joins that
// cannot match (see SearchJoins), and the lexicon knows the lists' answers
// about the joins of two of its words (Lexicon::Pair). The fetcher keeps
// nothing beyond its text: what it works out for the tokens the lexicon
// lacks lives and dies with it.
//
// Lifetime: the text or reader, the stores, the stemmer's tables and the
// lexicon must outlive the fetcher.
// Thread safety: one fetcher is used by one thread at a time; any number may
// run at once (they share only read-only lists and tables).
class Fetcher {
 public:
  static constexpr int kWindow = 10;

  // Checks, in this order: a reader ("invalid input"), a sequence list
  // ("invalid sequence storage"), a stop list ("invalid stop storage"); then
  // makes the tokenizer (its error is passed on unchanged). Stems with the
  // module-level stemmer unless a processor is given. A lexicon's view must
  // be built with the same processor and lists.
  static NewFetcherResult New(text::Reader* reader, const Store* seq, const Store* stop);
  static NewFetcherResult New(text::Reader* reader, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr, const Lexicon* lexicon = nullptr,
                              std::size_t view = 0);
  // The same over a text held in memory (read in place, never "no reader").
  static NewFetcherResult New(std::string_view text, const Store* seq, const Store* stop);
  static NewFetcherResult New(std::string_view text, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr, const Lexicon* lexicon = nullptr,
                              std::size_t view = 0);

  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;
  ~Fetcher() { Close(); }

  // The next classifier token, or nullopt when the text is used up (and on
  // every call after that). The view stays valid until the next call.
  std::optional<std::string_view> Token();

  // The lexicon's phrase number of the token last handed out when it is one
  // word the lexicon holds (Lexicon::Phrase) or the join of two (Lexicon::
  // Pair), else kUnknownPhrase.
  static constexpr std::uint32_t kUnknownPhrase = Lexicon::kNone - 1;
  std::uint32_t LexiconPhrase() const { return phrase_; }

  // Closes the tokenizer. Never fails; idempotent. The destructor calls it.
  void Close() { tokenizer_->Close(); }

 private:
  // Words are named by id: a lexicon id, or kRare plus the place of a token
  // the lexicon lacks in rare_ (its word in stemmed_, or the token itself
  // when own).
  static constexpr std::uint32_t kRare = 0x80000000;
  struct Rare {
    std::uint32_t at, size;
    bool own;
    std::uint8_t hints;
  };
  // A token read from the tokenizer but not yet looked up: its bytes (the
  // tokenizer's view lasts only until its next token) and hash.
  struct Pending {
    static constexpr std::size_t kInline = 48;
    std::array<char, kInline> bytes;
    std::string longer;  // the bytes of a token longer than kInline
    std::size_t size = 0;
    std::uint64_t hash = 0;
    // Lexicon::PrefetchRecord of the hash, once asked (looked).
    std::uint32_t candidate = Lexicon::kNone;
    bool looked = false;
    void Assign(std::string_view token);
    std::string_view View() const {
      return size <= kInline ? std::string_view(bytes.data(), size) : std::string_view(longer);
    }
  };

  Fetcher(std::unique_ptr<text::Tokenizer> tokenizer, const Store* seq, const Store* stop,
          const word::stem::Processor& lr, const Lexicon* lexicon, std::size_t view);
  template <typename Input>
  static NewFetcherResult Make(Input& input, const Store* seq, const Store* stop,
                               const word::stem::Processor& lr, const Lexicon* lexicon,
                               std::size_t view);
  // Reads tokens of the tokenizer ahead, up to kAhead not yet looked up.
  void ReadAhead();
  // The id of a token read ahead, and its hints.
  std::uint32_t Lookup(const Pending& token, std::uint8_t* hints);
  // The part of Lookup for a token the lexicon lacks.
  std::uint32_t LookupRare(std::string_view raw, std::uint64_t hash, std::uint8_t* hints);
  std::string_view WordOf(std::uint32_t id) const;
  std::string_view seachSeq();
  // The part of seachSeq for a window that may begin with a join.
  std::string_view SearchJoins();
  // The lists' answers about the join of the first two words (Lexicon pair
  // answers), as far as the rules read them; sets pairAt_.
  std::uint8_t Pair();
  // The lists that may accept or extend the join of two words with these
  // hints, those the first word Extends and the second Follows, as their
  // Follows hints (kSeqFollows, kStopFollows).
  static std::uint8_t Joinable(std::uint8_t first, std::uint8_t second) {
    static_assert(Lexicon::kSeqFollows == Lexicon::kSeqExtends << 2 &&
                  Lexicon::kStopFollows == Lexicon::kStopExtends << 2);
    return static_cast<std::uint8_t>((first << 2) & second &
                                     (Lexicon::kSeqFollows | Lexicon::kStopFollows));
  }
  // Joins the words at window positions [0, n) with "_" into join_.
  void JoinFirst(int n);
  // Drops the n oldest words of the window.
  void Shift(int n);

  // The id of the word at window position i, and its hints.
  std::uint32_t& At(int i) { return window_[(first_ + i) & (kRing - 1)]; }
  std::uint8_t& HintsAt(int i) { return hints_[(first_ + i) & (kRing - 1)]; }
  // Hands out the first word of the window alone.
  std::string_view TakeFirst();

  // The window: ids of the words read, oldest first, in a ring of
  // kRing >= kWindow slots from first_ on.
  static constexpr int kRing = 16;
  static_assert(kRing >= kWindow && (kRing & (kRing - 1)) == 0);
  std::array<std::uint32_t, kRing> window_{};
  std::array<std::uint8_t, kRing> hints_{};
  int first_ = 0;
  int len_ = 0;
  // Tokens read ahead, oldest first, in a ring from aheadFirst_ on: each
  // asks for its lexicon slot when read, and for its record kRecordAhead
  // tokens later, so that its lookup finds both at hand.
  static constexpr int kAhead = 16;
  static constexpr int kRecordAhead = 8;
  static_assert((kAhead & (kAhead - 1)) == 0);
  std::array<Pending, kAhead> ahead_;
  int aheadFirst_ = 0;
  int aheadLen_ = 0;
  bool drained_ = false;  // the tokenizer has no more tokens
  // Bit i set: a list absorbs the word at window position i.
  std::uint32_t absorbed_ = 0;
  std::uint32_t phrase_ = kUnknownPhrase;  // LexiconPhrase()
  // Where the lexicon keeps what it knows of the join Pair asked about
  // (Lexicon::PairAnswer), or kNone.
  std::uint32_t pairAt_ = Lexicon::kNone;
  const Store* seqDB_;
  const Store* stopDB_;
  const Lexicon* lexicon_;
  std::size_t view_;  // the lexicon's view of this fetcher's lists
  std::unique_ptr<text::Tokenizer> tokenizer_;
  word::stem::Processor lr_;
  word::StringTable rare_;  // the tokens of the text the lexicon lacks; id = place in rares_
  std::vector<Rare> rares_;
  std::string stemmed_;  // the words of rare tokens that differ from their tokens
  std::string join_;     // scratch of seachSeq; holds the token handed out
  std::string stems_;    // scratch of LookupRare
};

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_FETCHER_H_
