#include "classify/fetcher.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lexora::classify {

template <typename Input>
NewFetcherResult Fetcher::Make(Input& input, const Store* seq, const Store* stop,
                               const word::stem::Processor& lr) {
  if (seq == nullptr) return {nullptr, "invalid sequence storage"};
  if (stop == nullptr) return {nullptr, "invalid stop storage"};
  text::NewTokenizerResult made = text::Tokenizer::New(input);
  if (made.tokenizer == nullptr) return {nullptr, std::move(made.error)};
  return {std::unique_ptr<Fetcher>(new Fetcher(std::move(made.tokenizer), seq, stop, lr)), ""};
}

NewFetcherResult Fetcher::New(text::Reader* reader, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr) {
  if (reader == nullptr) return {nullptr, "invalid input"};
  return Make(*reader, seq, stop, lr);
}

NewFetcherResult Fetcher::New(text::Reader* reader, const Store* seq, const Store* stop) {
  return New(reader, seq, stop, word::stem::NewProcessor());
}

NewFetcherResult Fetcher::New(std::string_view text, const Store* seq, const Store* stop,
                              const word::stem::Processor& lr) {
  return Make(text, seq, stop, lr);
}

NewFetcherResult Fetcher::New(std::string_view text, const Store* seq, const Store* stop) {
  return New(text, seq, stop, word::stem::NewProcessor());
}

Fetcher::Fetcher(std::unique_ptr<text::Tokenizer> tokenizer, const Store* seq, const Store* stop,
                 const word::stem::Processor& lr)
    : seqDB_(seq), stopDB_(stop), tokenizer_(std::move(tokenizer)), lr_(lr) {}

Fetcher::~Fetcher() { Close(); }

void Fetcher::Close() { tokenizer_->Close(); }

std::optional<std::string_view> Fetcher::Token() {
  while (!buf_.Full()) {
    const std::optional<std::string_view> raw = tokenizer_->Token();
    if (!raw) {
      if (buf_.Len() == 0) return std::nullopt;
      break;
    }
    lr_.ProcessInto(*raw, &stems_);
    const std::string_view word = stems_.empty() ? *raw : std::string_view(stems_);
    if (seqDB_->Absorbs(word) || stopDB_->Absorbs(word)) absorbed_ |= 1u << buf_.Len();
    buf_.Push(word);
  }
  return seachSeq();
}

void Fetcher::Shift(int n) {
  buf_.Shift(n);
  absorbed_ >>= n;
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
//    first and the sequence list first, as before.
//
// The join grows word by word in join_, so a shorter join is a prefix of it
// and nothing is built twice; once join_ has grown nothing is allocated.
std::string_view Fetcher::seachSeq() {
  const int len = buf_.Len();
  if (len >= 2 && absorbed_ != 0) {
    buf_.JoinFirst(len, "_", &join_);
    Shift(len);
    return join_;
  }
  std::array<std::size_t, kWindow + 1> ends{};
  join_.assign(buf_.Get(0));
  ends[1] = join_.size();
  int seqMax = 1;   // longest join the sequence list may accept
  int stopMax = 1;  // the same for the stop list
  for (int m = 1; m < len; ++m) {
    const std::string_view prefix(join_.data(), ends[m]);
    if (seqMax == m && seqDB_->Extends(prefix)) seqMax = m + 1;
    if (stopMax == m && stopDB_->Extends(prefix)) stopMax = m + 1;
    if (seqMax <= m && stopMax <= m) break;
    join_ += '_';
    join_ += buf_.Get(m);
    ends[m + 1] = join_.size();
  }
  for (int n = std::max(seqMax, stopMax); n >= 2; --n) {
    const std::string_view j(join_.data(), ends[n]);
    if ((n <= seqMax && seqDB_->Check(j)) || (n <= stopMax && stopDB_->Check(j))) {
      Shift(n);
      return j;
    }
  }
  Shift(1);
  return std::string_view(join_.data(), ends[1]);
}

}  // namespace lexora::classify
