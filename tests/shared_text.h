#ifndef LEXORA_TESTS_SHARED_TEXT_H_
#define LEXORA_TESTS_SHARED_TEXT_H_

// Real text for tests. The fixtures of tests/fixtures, short news and reviews
// written for the tests, are always there and decide a pass. The news and
// reviews of the shared data folder beside the repository (../shared/data;
// the tests run from the source root) add coverage when present; the
// environment variable LEXORA_NO_SHARED=1 hides that folder, so that a run
// shows what a fresh clone with nothing beside it gets.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace lexora::shared_data {

inline constexpr const char* kNewsFixture = "tests/fixtures/news.txt";
inline constexpr const char* kReviewsFixture = "tests/fixtures/reviews.txt";

inline constexpr const char* kNews = "../shared/data/topics/rt-sections/rt_sections.jsonl";
inline constexpr const char* kReviews =
    "../shared/data/sentiment/sentirueval2015-reviews/sentirueval2015_reviews_whole_sentiment.csv";

// The first `limit` bytes of a file; empty when it is not there.
inline std::string ReadFile(const char* path, std::size_t limit = std::string::npos) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream all;
  all << in.rdbuf();
  std::string text = std::move(all).str();
  if (text.size() > limit) text.resize(limit);
  return text;
}

// True when LEXORA_NO_SHARED is set to anything but "" or "0".
inline bool Hidden() {
  const char* v = std::getenv("LEXORA_NO_SHARED");
  return v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

// The first `limit` bytes of a shared file; empty when it is not there or
// the folder is hidden.
inline std::string Read(const char* path, std::size_t limit = std::string::npos) {
  return Hidden() ? std::string() : ReadFile(path, limit);
}

// A fixture, whole; a missing one fails the test.
inline std::string Fixture(const char* path) {
  std::string text = ReadFile(path);
  if (text.empty()) ADD_FAILURE() << "fixture " << path << " is missing or empty";
  return text;
}

}  // namespace lexora::shared_data

#endif  // LEXORA_TESTS_SHARED_TEXT_H_
