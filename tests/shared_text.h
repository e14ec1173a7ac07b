#ifndef LEXORA_TESTS_SHARED_TEXT_H_
#define LEXORA_TESTS_SHARED_TEXT_H_

// Real text for tests: the news and reviews of the shared data folder, which
// the tests reach as ../shared/data (they run from the source root). Tests
// that use it also run on their own fixed sentences, so a missing folder
// narrows them rather than failing them.

#include <fstream>
#include <sstream>
#include <string>

namespace lexora::shared_data {

inline constexpr const char* kNews = "../shared/data/topics/rt-sections/rt_sections.jsonl";
inline constexpr const char* kReviews =
    "../shared/data/sentiment/sentirueval2015-reviews/sentirueval2015_reviews_whole_sentiment.csv";

// The first `limit` bytes of a shared file; empty when it is not there.
inline std::string Read(const char* path, std::size_t limit = std::string::npos) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream all;
  all << in.rdbuf();
  std::string text = std::move(all).str();
  if (text.size() > limit) text.resize(limit);
  return text;
}

}  // namespace lexora::shared_data

#endif  // LEXORA_TESTS_SHARED_TEXT_H_
