#include "classify/fetcher.h"

#include <algorithm>
#include <string>
#include <utility>

#include "util/bytes.h"

namespace lexora::classify {

template <typename Input>
NewFetcherResult Fetcher::Make(Input& input, const Store* seq, const Store* stop,
                               const word::stem::Processor& lr, const Lexicon* lexicon,
                               std::size_t view) {
  if (seq == nullptr) return {nullptr, util::Status::Error("invalid sequence storage")};
  if (stop == nullptr) return {nullptr, util::Status::Error("invalid stop storage")};
  text::NewTokenizerResult made = text::Tokenizer::New(input);
  if (made.tokenizer == nullptr) return {nullptr, std::move(made.status)};
  static const Lexicon kEmpty;
  return {std::unique_ptr<Fetcher>(new Fetcher(std::move(made.tokenizer), seq, stop, lr,
                                               lexicon != nullptr ? lexicon : &kEmpty, view)),
          util::Status::Ok()};
}

NewFetcherResult Fetcher::New(text::Reader* reader, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr, const Lexicon* lexicon,
                              std::size_t view) {
  if (reader == nullptr) return {nullptr, util::Status::Error("invalid input")};
  return Make(*reader, seq, stop, lr, lexicon, view);
}

NewFetcherResult Fetcher::New(text::Reader* reader, const Store* seq, const Store* stop) {
  return New(reader, seq, stop, word::stem::NewProcessor());
}

NewFetcherResult Fetcher::New(std::string_view text, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr, const Lexicon* lexicon,
                              std::size_t view) {
  return Make(text, seq, stop, lr, lexicon, view);
}

NewFetcherResult Fetcher::New(std::string_view text, const Store* seq, const Store* stop) {
  return New(text, seq, stop, word::stem::NewProcessor());
}

Fetcher::Fetcher(std::unique_ptr<text::Tokenizer> tokenizer, const Store* seq, const Store* stop,
                 const word::stem::Processor& lr, const Lexicon* lexicon, std::size_t view)
    : seqDB_(seq),
      stopDB_(stop),
      lexicon_(lexicon),
      view_(view),
      tokenizer_(std::move(tokenizer)),
      lr_(lr) {}

void Fetcher::Pending::Assign(std::string_view token) {
  size = token.size();
  if (size <= kInline) {
    util::CopyShort(bytes.data(), token.data(), size);
  } else {
    longer.assign(token);
  }
}

// Inlined into Token, its one caller: a call per token cost about a
// twentieth of the classifier's time.
[[gnu::always_inline]] inline void Fetcher::ReadAhead() {
  while (!drained_ && aheadLen_ < kAhead) {
    const std::optional<std::string_view> raw = tokenizer_->Token();
    if (!raw) {
      drained_ = true;
      return;
    }
    Pending& pending = ahead_[(aheadFirst_ + aheadLen_) & (kAhead - 1)];
    pending.Assign(*raw);
    pending.looked = false;
    pending.hash = word::StringTable::Hash(*raw);
    lexicon_->Prefetch(pending.hash);
    ++aheadLen_;
    if (aheadLen_ > kRecordAhead) {
      Pending& earlier = ahead_[(aheadFirst_ + aheadLen_ - 1 - kRecordAhead) & (kAhead - 1)];
      earlier.candidate = lexicon_->PrefetchRecord(earlier.hash);
      earlier.looked = true;
    }
  }
}

// A token of the lexicon costs a comparison with the record ReadAhead found
// for it, already on its way; a token without a candidate there is not in the
// lexicon.
inline std::uint32_t Fetcher::Lookup(const Pending& token, std::uint8_t* hints) {
  const std::string_view raw = token.View();
  std::uint32_t id = token.looked ? token.candidate : lexicon_->PrefetchRecord(token.hash);
  if (id != Lexicon::kNone && !lexicon_->Holds(id, raw)) [[unlikely]] {
    id = lexicon_->Find(raw, token.hash);
  }
  if (id == Lexicon::kNone) [[unlikely]] {
    return LookupRare(raw, token.hash, hints);
  }
  *hints = lexicon_->Hints(id, view_);
  return id;
}

// A token the lexicon lacks is stemmed and its word put to the lists' hints
// once per text.
[[gnu::noinline]] std::uint32_t Fetcher::LookupRare(std::string_view raw, std::uint64_t hash,
                                                    std::uint8_t* hints) {
  const std::size_t known = rare_.size();
  const std::uint32_t id = rare_.Intern(raw, hash);
  if (id >= known && id != word::StringTable::kNone) {
    lr_.ProcessInto(raw, &stems_);
    const std::string_view word = stems_.empty() ? raw : std::string_view(stems_);
    Rare rare{static_cast<std::uint32_t>(stemmed_.size()),
              static_cast<std::uint32_t>(word.size()), word == raw,
              Lexicon::HintsOf(*seqDB_, *stopDB_, word)};
    if (!rare.own) stemmed_ += word;
    rares_.push_back(rare);
  }
  // Past 4 GiB of distinct tokens the token's own bytes are lost: it reads as
  // the last one kept (no text comes near that).
  const std::uint32_t place = id == word::StringTable::kNone ? rares_.size() - 1 : id;
  *hints = rares_[place].hints;
  return kRare | place;
}

std::string_view Fetcher::WordOf(std::uint32_t id) const {
  if (!(id & kRare)) return lexicon_->Word(id);
  const Rare& rare = rares_[id & ~kRare];
  if (rare.own) return rare_.At(id & ~kRare);
  return std::string_view(stemmed_).substr(rare.at, rare.size);
}

// The words that begin an entry ("в", "по", ...) are among the most
// frequent, and most of the words after them follow no entry's first word:
// such a pair is answered from the two words' hints alone. Only a list that
// the first word Extends is asked: its answers are the only ones the rules
// read. The lexicon knows the answers about the pairs of its words.
std::uint8_t Fetcher::Pair() {
  pairAt_ = Lexicon::kNone;
  const std::uint8_t lists = Joinable(HintsAt(0), HintsAt(1));
  if (lists == 0) return 0;
  const bool seq = (lists & Lexicon::kSeqFollows) != 0;
  const bool stop = (lists & Lexicon::kStopFollows) != 0;
  const std::uint8_t asked = (seq ? Lexicon::kPairSeq | Lexicon::kPairSeqExtends : 0) |
                             (stop ? Lexicon::kPairStop | Lexicon::kPairStopExtends : 0);
  if (!((At(0) | At(1)) & kRare)) {
    const Lexicon::PairAnswer known = lexicon_->Pair(At(0), At(1), view_);
    if (known.known) {
      pairAt_ = known.at;
      return known.answers & asked;
    }
  }
  JoinFirst(2);
  std::uint8_t pair = 0;
  if (seq && seqDB_->Check(join_)) pair |= Lexicon::kPairSeq;
  if (stop && stopDB_->Check(join_)) pair |= Lexicon::kPairStop;
  if (seq && seqDB_->Extends(join_)) pair |= Lexicon::kPairSeqExtends;
  if (stop && stopDB_->Extends(join_)) pair |= Lexicon::kPairStopExtends;
  return pair;
}

void Fetcher::JoinFirst(int n) {
  join_.assign(WordOf(At(0)));
  for (int i = 1; i < n; ++i) {
    join_ += '_';
    join_ += WordOf(At(i));
  }
}

void Fetcher::Shift(int n) {
  first_ = (first_ + n) & (kRing - 1);
  len_ -= n;
  absorbed_ >>= n;
}

inline std::string_view Fetcher::TakeFirst() {
  const std::uint32_t id = At(0);
  Shift(1);
  if (id & kRare) return WordOf(id);
  phrase_ = lexicon_->Phrase(id, view_);
  return lexicon_->Word(id);
}

// The usual window, whose first word begins no join, hands that word out
// without a call (see SearchJoins for the rest).
inline std::string_view Fetcher::seachSeq() {
  constexpr std::uint8_t kBegins = Lexicon::kSeqExtends | Lexicon::kStopExtends;
  if (len_ >= 2 && (absorbed_ != 0 || (HintsAt(0) & kBegins))) [[unlikely]] {
    return SearchJoins();
  }
  return TakeFirst();
}

// Probing every length n = Len() .. 2 in both lists costs up to 18 lookups
// of long joins per token, and nearly all of them fail. The lists' hints give
// the same answer with far fewer:
//
//  - A word that a list absorbs (the stop list: one holding "@" or ":")
//    makes that list accept every join containing it, so with two or more
//    words in the window the longest join, the whole window, matches first.
//  - Otherwise a list can accept the join of the first n words only if it
//    Extends the join of the first m words for every m < n. Walking m up from
//    1 gives, per list, the longest n still possible (usually 1: the first
//    word begins no entry), and only those lengths are looked up, longest
//    first and the sequence list first.
//
// Longer joins grow word by word in join_, so a shorter join is a prefix of
// it and nothing is built twice.
[[gnu::noinline]] std::string_view Fetcher::SearchJoins() {
  const int len = len_;
  if (absorbed_ != 0) {
    JoinFirst(len);
    Shift(len);
    return join_;
  }
  const std::uint8_t hints = HintsAt(0);
  // The longest join the sequence list, and the stop list, may accept.
  int seqMax = (hints & Lexicon::kSeqExtends) ? 2 : 1;
  int stopMax = (hints & Lexicon::kStopExtends) ? 2 : 1;
  const std::uint8_t pair = Pair();
  if (len > 2) {
    if (seqMax == 2 && (pair & Lexicon::kPairSeqExtends)) seqMax = 3;
    if (stopMax == 2 && (pair & Lexicon::kPairStopExtends)) stopMax = 3;
  }
  if (seqMax > 2 || stopMax > 2) {
    std::array<std::size_t, kWindow + 1> ends{};
    JoinFirst(3);
    ends[2] = WordOf(At(0)).size() + 1 + WordOf(At(1)).size();
    ends[3] = join_.size();
    for (int m = 3; m < len; ++m) {
      const std::string_view prefix(join_.data(), ends[m]);
      if (seqMax == m && seqDB_->Extends(prefix)) seqMax = m + 1;
      if (stopMax == m && stopDB_->Extends(prefix)) stopMax = m + 1;
      if (seqMax <= m && stopMax <= m) break;
      join_ += '_';
      join_ += WordOf(At(m));
      ends[m + 1] = join_.size();
    }
    for (int n = std::max(seqMax, stopMax); n >= 3; --n) {
      const std::string_view j(join_.data(), ends[n]);
      if ((n <= seqMax && seqDB_->Check(j)) || (n <= stopMax && stopDB_->Check(j))) {
        Shift(n);
        return j;
      }
    }
  }
  if ((seqMax >= 2 && (pair & Lexicon::kPairSeq)) || (stopMax >= 2 && (pair & Lexicon::kPairStop))) {
    JoinFirst(2);
    Shift(2);
    if (pairAt_ != Lexicon::kNone) phrase_ = lexicon_->PairPhrase(pairAt_, view_);
    return join_;
  }
  return TakeFirst();
}

std::optional<std::string_view> Fetcher::Token() {
  phrase_ = kUnknownPhrase;
  while (len_ < kWindow) {
    ReadAhead();
    if (aheadLen_ == 0) {
      if (len_ == 0) return std::nullopt;
      break;
    }
    std::uint8_t hints;
    const std::uint32_t id = Lookup(ahead_[aheadFirst_], &hints);
    aheadFirst_ = (aheadFirst_ + 1) & (kAhead - 1);
    --aheadLen_;
    if (hints & Lexicon::kAbsorbed) absorbed_ |= 1u << len_;
    // A word that may begin an entry is asked about with the next one
    // (Pair) once it comes first in the window.
    if (len_ > 0 && Joinable(HintsAt(len_ - 1), hints) != 0 && !((At(len_ - 1) | id) & kRare)) {
      lexicon_->PrefetchPair(At(len_ - 1), id);
    }
    HintsAt(len_) = hints;
    At(len_++) = id;
  }
  return seachSeq();
}

}  // namespace lexora::classify
