#ifndef LEXORA_TESTS_CLASSIFY_FAKES_H_
#define LEXORA_TESTS_CLASSIFY_FAKES_H_

// Small in-memory stand-ins shared by the classifier tests.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classify/fetcher.h"
#include "classify/store.h"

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

// Hands out the space-separated words of a text.
class WordSource final : public TokenSource {
 public:
  explicit WordSource(std::string_view text, bool* closed = nullptr) : closed_(closed) {
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t end = std::min(text.find(' ', i), text.size());
      if (end > i) words_.emplace_back(text.substr(i, end - i));
      i = end + 1;
    }
  }
  std::optional<std::string_view> Token() override {
    if (next_ == words_.size()) return std::nullopt;
    return words_[next_++];
  }
  void Close() override {
    if (closed_ != nullptr) *closed_ = true;
  }

 private:
  std::vector<std::string> words_;
  std::size_t next_ = 0;
  bool* closed_;
};

// Stems by table; a word not in the table is its own stem.
class TableStemmer final : public Stemmer {
 public:
  explicit TableStemmer(std::map<std::string, std::string, std::less<>> stems = {})
      : stems_(std::move(stems)) {}
  std::string ProcessToString(std::string_view word) const override {
    const auto it = stems_.find(word);
    return it == stems_.end() ? std::string(word) : it->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> stems_;
};

}  // namespace lexora::classify::testing

#endif  // LEXORA_TESTS_CLASSIFY_FAKES_H_
