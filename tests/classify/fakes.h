#ifndef LEXORA_TESTS_CLASSIFY_FAKES_H_
#define LEXORA_TESTS_CLASSIFY_FAKES_H_

// Small in-memory stand-ins shared by the classifier tests.

#include <zlib.h>

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classify/fetcher.h"
#include "classify/store.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::classify::testing {

// A word list over a fixed set. As a stop list it also accepts, like the real
// one, every string holding "@" or ":".
class SetStore final : public Store {
 public:
  explicit SetStore(std::set<std::string, std::less<>> entries, bool stop = false)
      : entries_(std::move(entries)), stop_(stop) {}
  bool Check(std::string_view s) const override {
    if (stop_ && s.find_first_of("@:") != std::string_view::npos) return true;
    return entries_.find(s) != entries_.end();
  }

 private:
  std::set<std::string, std::less<>> entries_;
  bool stop_;
};

// A word list over a word::WordSet with the rules and hints of the
// program's own lists, so one set may serve as a stop list and as a sequence
// list.
class ListStore final : public Store {
 public:
  ListStore(const word::WordSet& set, bool stop) : set_(&set), stop_(stop) {}
  bool Check(std::string_view s) const override {
    return stop_ ? word::stop::Check(*set_, s) : set_->Contains(s);
  }
  bool Absorbs(std::string_view w) const override { return stop_ && word::stop::Absorbs(w); }
  bool Extends(std::string_view p) const override { return set_->Extends(p); }
  bool Follows(std::string_view w) const override {
    return Absorbs(w) || set_->Follows(w);
  }
  bool EachPair(util::FunctionRef<void(std::string_view)> each) const override {
    set_->EachPair(each);
    return true;
  }

 private:
  const word::WordSet* set_;
  bool stop_;
};

// A stemmer over tables read from fixture texts (the formats of the
// "/stem/fixed" and "/stem/suffix" texts).
class FixtureStemmer {
 public:
  explicit FixtureStemmer(std::string_view fixed = "", std::string_view suffix = "")
      : fixed_(word::stem::Store::Build(fixed)), suffix_(word::stem::Store::Build(suffix)) {}
  FixtureStemmer(const FixtureStemmer&) = delete;
  FixtureStemmer& operator=(const FixtureStemmer&) = delete;
  word::stem::Processor Processor() const { return {fixed_, suffix_}; }

 private:
  word::stem::Store fixed_;
  word::stem::Store suffix_;
};

// The fetcher's tokens of a text, joined with "|" for one-line comparison,
// or "error: " and the fetcher's error.
inline std::string Dump(std::string_view text, const Store& seq, const Store& stop,
                        const FixtureStemmer& stemmer = FixtureStemmer()) {
  NewFetcherResult made = Fetcher::New(text, &seq, &stop, stemmer.Processor());
  if (made.fetcher == nullptr) return "error: " + made.status.message();
  std::string out;
  while (const auto token = made.fetcher->Token()) {
    if (!out.empty()) out += '|';
    out += *token;
  }
  // Once used up, the fetcher stays at the end.
  if (made.fetcher->Token().has_value()) out += " (token after the end)";
  return out;
}

// count documents for the concurrency tests, each a different mix of the
// words: document d holds base + d of them.
inline std::vector<std::string> MixedDocuments(std::span<const char* const> words, int count,
                                               int base) {
  std::vector<std::string> docs;
  for (int d = 0; d < count; ++d) {
    std::string text;
    for (int i = 0; i < base + d; ++i) {
      text += words[static_cast<std::size_t>(i * 7 + d * 3 + i / 5) % words.size()];
      text += ' ';
    }
    docs.push_back(text);
  }
  return docs;
}

// The text as one gzip member.
inline std::string Gzip(std::string_view text) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace lexora::classify::testing

#endif  // LEXORA_TESTS_CLASSIFY_FAKES_H_
