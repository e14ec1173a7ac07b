#include "classify/fetcher.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "util/bytes.h"

namespace lexora::classify {

template <typename Input>
NewFetcherResult Fetcher::Make(Input& input, const Store* seq, const Store* stop,
                               const word::stem::Processor& lr, std::uint64_t memo_context) {
  if (seq == nullptr) return {nullptr, util::Status::Error("invalid sequence storage")};
  if (stop == nullptr) return {nullptr, util::Status::Error("invalid stop storage")};
  text::NewTokenizerResult made = text::Tokenizer::New(input);
  if (made.tokenizer == nullptr) return {nullptr, std::move(made.status)};
  return {
      std::unique_ptr<Fetcher>(new Fetcher(std::move(made.tokenizer), seq, stop, lr, memo_context)),
      util::Status::Ok()};
}

NewFetcherResult Fetcher::New(text::Reader* reader, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr, std::uint64_t memo_context) {
  if (reader == nullptr) return {nullptr, util::Status::Error("invalid input")};
  return Make(*reader, seq, stop, lr, memo_context);
}

NewFetcherResult Fetcher::New(text::Reader* reader, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr) {
  return New(reader, seq, stop, lr, 0);
}

NewFetcherResult Fetcher::New(text::Reader* reader, const Store* seq, const Store* stop) {
  return New(reader, seq, stop, word::stem::NewProcessor());
}

NewFetcherResult Fetcher::New(std::string_view text, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr, std::uint64_t memo_context) {
  return Make(text, seq, stop, lr, memo_context);
}

NewFetcherResult Fetcher::New(std::string_view text, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr) {
  return New(text, seq, stop, lr, 0);
}

NewFetcherResult Fetcher::New(std::string_view text, const Store* seq, const Store* stop) {
  return New(text, seq, stop, word::stem::NewProcessor());
}

Fetcher::Fetcher(std::unique_ptr<text::Tokenizer> tokenizer, const Store* seq, const Store* stop,
                 const word::stem::Processor& lr, std::uint64_t memo_context)
    : seqDB_(seq),
      stopDB_(stop),
      tokenizer_(std::move(tokenizer)),
      lr_(lr),
      vocabulary_(Vocabulary::Borrow({.fixed = lr.fixed_serial(),
                                      .suffix = lr.suffix_serial(),
                                      .seq = seq->Serial(),
                                      .stop = stop->Serial(),
                                      .memo = memo_context})),
      memos_(memo_context != 0) {}

Fetcher::~Fetcher() {
  Close();
  Vocabulary::Return(std::move(vocabulary_));
}

void Fetcher::Close() { tokenizer_->Close(); }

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
    pending.hash = word::StringTable::Hash(*raw);
    pending.candidate = Vocabulary::kNone;
    vocabulary_->Prefetch(pending.hash);
    ++aheadLen_;
    if (aheadLen_ > kEntryAhead) {
      Pending& earlier = ahead_[(aheadFirst_ + aheadLen_ - 1 - kEntryAhead) & (kAhead - 1)];
      earlier.candidate = vocabulary_->PrefetchEntry(earlier.hash);
    }
  }
}

// A token met before costs a comparison with the entry ReadAhead found for
// it, already on its way (or, without one, a probe). A new one is stemmed
// and its word put to the lists' hints once; the fetcher's rules read
// nothing else of a single word.
inline std::uint32_t Fetcher::Lookup(const Pending& token) {
  const std::string_view raw = token.View();
  std::uint32_t id = token.candidate;
  if (id == Vocabulary::kNone || !vocabulary_->Holds(id, raw)) [[unlikely]] {
    id = vocabulary_->Find(raw, token.hash);
    if (id == Vocabulary::kNone) return AddNew(raw, token.hash);
  }
  vocabulary_->Met(id);
  return id;
}

[[gnu::noinline]] std::uint32_t Fetcher::AddNew(std::string_view raw, std::uint64_t hash) {
  if (vocabulary_->Full()) Renew();
  lr_.ProcessInto(raw, &stems_);
  const std::string_view word = stems_.empty() ? raw : std::string_view(stems_);
  std::uint8_t flags = 0;
  if (seqDB_->Absorbs(word) || stopDB_->Absorbs(word)) flags |= Vocabulary::kAbsorbed;
  if (seqDB_->Extends(word)) flags |= Vocabulary::kSeqExtends;
  if (stopDB_->Extends(word)) flags |= Vocabulary::kStopExtends;
  if (seqDB_->Follows(word)) flags |= Vocabulary::kSeqFollows;
  if (stopDB_->Follows(word)) flags |= Vocabulary::kStopFollows;
  if (foresee_) (*foresee_)(word);
  return vocabulary_->Add(raw, hash, word, flags);
}

void Fetcher::Renew() {
  std::array<std::uint32_t, kWindow> ids;
  for (int i = 0; i < len_; ++i) ids[i] = At(i);
  vocabulary_->Renew(std::span<std::uint32_t>(ids.data(), len_));
  for (int i = 0; i < len_; ++i) At(i) = ids[i];
  // The ids found ahead are gone with the old numbering.
  for (Pending& pending : ahead_) pending.candidate = Vocabulary::kNone;
}

// The words that begin an entry ("в", "по", ...) are among the most
// frequent, and most of the words after them follow no entry's first word:
// such a pair is answered from the two words' flags alone. The lists'
// answers about the other pairs are kept. Only a list that the first word
// Extends is asked: its answers are the only ones the rules read, and the
// first word's flags are the same whenever the pair comes again.
std::uint8_t Fetcher::Pair() {
  const std::uint8_t lists = Joinable(FlagsAt(0), FlagsAt(1));
  if (lists == 0) return 0;
  const bool seq = (lists & Vocabulary::kSeqFollows) != 0;
  const bool stop = (lists & Vocabulary::kStopFollows) != 0;
  const std::uint32_t first = At(0), second = At(1);
  std::uint8_t pair = vocabulary_->FindPair(first, second);
  if (pair != Vocabulary::kPairUnknown) return pair;
  JoinFirst(2);
  pair = 0;
  if (seq && seqDB_->Check(join_)) pair |= Vocabulary::kPairSeq;
  if (stop && stopDB_->Check(join_)) pair |= Vocabulary::kPairStop;
  if (seq && seqDB_->Extends(join_)) pair |= Vocabulary::kPairSeqExtends;
  if (stop && stopDB_->Extends(join_)) pair |= Vocabulary::kPairStopExtends;
  vocabulary_->AddPair(first, second, pair);
  return pair;
}

void Fetcher::JoinFirst(int n) {
  join_.assign(vocabulary_->Word(At(0)));
  for (int i = 1; i < n; ++i) {
    join_ += '_';
    join_ += vocabulary_->Word(At(i));
  }
}

void Fetcher::Shift(int n) {
  first_ = (first_ + n) & (kRing - 1);
  len_ -= n;
  absorbed_ >>= n;
}

// The usual window, whose first word begins no join, hands that word out
// without a call (see SearchJoins for the rest).
inline std::string_view Fetcher::seachSeq() {
  if (len_ >= 2 &&
      (absorbed_ != 0 || (FlagsAt(0) & (Vocabulary::kSeqExtends | Vocabulary::kStopExtends))))
      [[unlikely]] {
    return SearchJoins();
  }
  const std::uint32_t first = At(0);
  Shift(1);
  if (memos_) memo_ = &vocabulary_->At(first).memo;
  return vocabulary_->Word(first);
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
//    first and the sequence list first, as in the plain search.
//
// The vocabulary knows both lists' answers for the first word and keeps them
// for the first two words (Pair), so the usual window (no entry begins with
// its first word, or none with its first two) costs no string at all. Longer
// joins grow word by word in join_, so a shorter join is a prefix of it and
// nothing is built twice; once join_ has grown nothing is allocated. A single
// word is handed out from the vocabulary, with its memo.
[[gnu::noinline]] std::string_view Fetcher::SearchJoins() {
  const int len = len_;
  if (len >= 2 && absorbed_ != 0) {
    JoinFirst(len);
    Shift(len);
    return join_;
  }
  const std::uint32_t first = At(0);
  const std::uint8_t flags = FlagsAt(0);
  int seqMax = 1;   // longest join the sequence list may accept
  int stopMax = 1;  // the same for the stop list
  if (len >= 2) {
    if (flags & Vocabulary::kSeqExtends) seqMax = 2;
    if (flags & Vocabulary::kStopExtends) stopMax = 2;
  }
  if (seqMax > 1 || stopMax > 1) {
    const std::uint8_t pair = Pair();
    if (len > 2) {
      if (seqMax == 2 && (pair & Vocabulary::kPairSeqExtends)) seqMax = 3;
      if (stopMax == 2 && (pair & Vocabulary::kPairStopExtends)) stopMax = 3;
    }
    if (seqMax > 2 || stopMax > 2) {
      std::array<std::size_t, kWindow + 1> ends{};
      JoinFirst(3);
      ends[2] = vocabulary_->Word(first).size() + 1 + vocabulary_->Word(At(1)).size();
      ends[3] = join_.size();
      for (int m = 3; m < len; ++m) {
        const std::string_view prefix(join_.data(), ends[m]);
        if (seqMax == m && seqDB_->Extends(prefix)) seqMax = m + 1;
        if (stopMax == m && stopDB_->Extends(prefix)) stopMax = m + 1;
        if (seqMax <= m && stopMax <= m) break;
        join_ += '_';
        join_ += vocabulary_->Word(At(m));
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
    if ((seqMax >= 2 && (pair & Vocabulary::kPairSeq)) ||
        (stopMax >= 2 && (pair & Vocabulary::kPairStop))) {
      JoinFirst(2);
      if (memos_) memo_ = vocabulary_->PairMemo(first, At(1));
      Shift(2);
      return join_;
    }
  }
  Shift(1);
  if (memos_) memo_ = &vocabulary_->At(first).memo;
  return vocabulary_->Word(first);
}

std::optional<std::string_view> Fetcher::Token() {
  memo_ = nullptr;
  while (len_ < kWindow) {
    ReadAhead();
    if (aheadLen_ == 0) {
      if (len_ == 0) return std::nullopt;
      break;
    }
    const std::uint32_t id = Lookup(ahead_[aheadFirst_]);
    aheadFirst_ = (aheadFirst_ + 1) & (kAhead - 1);
    --aheadLen_;
    const std::uint8_t flags = vocabulary_->At(id).flags;
    if (flags & Vocabulary::kAbsorbed) absorbed_ |= 1u << len_;
    // A word that may begin an entry is asked about with the next one
    // (Pair) once it comes first in the window.
    if (len_ > 0 && Joinable(FlagsAt(len_ - 1), flags) != 0) {
      vocabulary_->PrefetchPair(At(len_ - 1), id);
    }
    FlagsAt(len_) = flags;
    At(len_++) = id;
  }
  return seachSeq();
}

}  // namespace lexora::classify
