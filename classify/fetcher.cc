#include "classify/fetcher.h"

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
    const std::string stems = lr_.ProcessToString(*raw);
    buf_.Push(stems.empty() ? *raw : std::string_view(stems));
  }
  return seachSeq();
}

// The join of the first n words is a prefix of the join of all of them, so
// the window is joined once and every shorter run is probed as a prefix of
// that text, with no allocation once join_ has grown.
std::string_view Fetcher::seachSeq() {
  const int len = buf_.Len();
  std::array<std::size_t, kWindow + 1> ends{};
  join_.clear();
  for (int i = 0; i < len; ++i) {
    if (i > 0) join_ += '_';
    join_ += buf_.Get(i);
    ends[i + 1] = join_.size();
  }
  for (int n = len; n >= 2; --n) {
    const std::string_view j(join_.data(), ends[n]);
    if (seqDB_->Check(j) || stopDB_->Check(j)) {
      buf_.Shift(n);
      return j;
    }
  }
  buf_.Shift(1);
  return std::string_view(join_.data(), ends[1]);
}

}  // namespace lexora::classify
