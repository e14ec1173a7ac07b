#include "classify/fetcher.h"

#include <utility>

namespace lexora::classify {

NewFetcherResult Fetcher::New(std::unique_ptr<TokenSource> source, const Stemmer* stemmer,
                              const Store* seq, const Store* stop) {
  if (source == nullptr) return {nullptr, "invalid input"};
  if (seq == nullptr) return {nullptr, "invalid sequence storage"};
  if (stop == nullptr) return {nullptr, "invalid stop storage"};
  return {std::unique_ptr<Fetcher>(new Fetcher(std::move(source), stemmer, seq, stop)), ""};
}

Fetcher::Fetcher(std::unique_ptr<TokenSource> source, const Stemmer* stemmer, const Store* seq,
                 const Store* stop)
    : seqDB_(seq), stopDB_(stop), tokenizer_(std::move(source)), lr_(stemmer) {}

Fetcher::~Fetcher() { Close(); }

void Fetcher::Close() {
  if (tokenizer_ != nullptr) tokenizer_->Close();
}

std::optional<std::string_view> Fetcher::Token() {
  while (used_ < kWindow) {
    const std::optional<std::string_view> raw = tokenizer_->Token();
    if (!raw) {
      if (used_ == 0) return std::nullopt;
      break;
    }
    std::string& slot = words_[(first_ + used_) % kWindow];
    slot = lr_->ProcessToString(*raw);
    if (slot.empty()) slot.assign(*raw);
    ++used_;
  }
  return seachSeq();
}

// The join of the first n words is a prefix of the join of all of them, so
// the window is joined once and each shorter run is a prefix of that text.
std::string_view Fetcher::seachSeq() {
  std::array<std::size_t, kWindow + 1> ends{};
  join_.clear();
  for (int i = 0; i < used_; ++i) {
    if (i > 0) join_ += '_';
    join_ += words_[(first_ + i) % kWindow];
    ends[i + 1] = join_.size();
  }
  for (int n = used_; n >= 2; --n) {
    const std::string_view j(join_.data(), ends[n]);
    if (seqDB_->Check(j) || stopDB_->Check(j)) {
      first_ = (first_ + n) % kWindow;
      used_ -= n;
      return j;
    }
  }
  first_ = (first_ + 1) % kWindow;
  --used_;
  return std::string_view(join_.data(), ends[1]);
}

}  // namespace lexora::classify
