/*
 * Checks the form, uniqueness and ordering of generated identifiers. Version 4 values are matched
 * against the canonical pattern and collected in a set; version 7 values must also increase,
 * within one thread and within each of several running together.
 */
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/uuid.h"

namespace lexora::api {
namespace {

TEST(UuidTest, V4IsCanonicalRandomAndUnique) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = Generator::Next();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    ASSERT_TRUE(seen.insert(id).second) << "repeated " << id;
  }
}

TEST(UuidTest, V7CarriesTheTimeAndIncreases) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // The empty string sorts before every identifier, so the first comparison passes. Fixed-width
  // lower-case hex makes string order the same as numeric order.
  std::string last;
  for (int i = 0; i < 5000; ++i) {
    const std::string id = NewV7().value();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    ASSERT_LT(last, id) << "not increasing";
    last = id;
  }
  // The first 12 hex digits, skipping the hyphen at index 8, are the 48-bit millisecond time.
  const long long ms = std::stoll(last.substr(0, 8) + last.substr(9, 4), nullptr, 16);
  EXPECT_NEAR(static_cast<double>(ms), static_cast<double>(now_ms), 60'000.0);
}

TEST(UuidTest, V7IncreasesAcrossThreads) {
  std::vector<std::vector<std::string>> ids(4);
  std::vector<std::thread> threads;
  // Each thread appends only to its own list, so no lock is needed; the lists are read after the
  // joins.
  for (auto& list : ids) {
    threads.emplace_back([&list] {
      for (int i = 0; i < 2000; ++i) list.push_back(NewV7().value());
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& list : ids) {
    for (std::size_t i = 1; i < list.size(); ++i) ASSERT_LT(list[i - 1], list[i]);
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(all.size(), 8000u);
}

}  // namespace
}  // namespace lexora::api
