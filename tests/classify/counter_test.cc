/*
 * Checks how text turns into 64-bit counts, first single numbers through ParseCount, then whole
 * lists of name:count fields through Counter. For a list, the fields passed by Each are rendered
 * into one string, so their order, repeated names and empty names all show, and Sum is then
 * checked on the same object. Malformed counts are expected to give 0, not an error.
 */
#include "classify/counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace lexora::classify {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct CountRow {
  std::string text;
  std::int64_t want;
};

TEST(ParseCount, Table) {
  // One bad character makes the whole text 0, even where the digits before it overflow: the nines
  // ending in "x" give 0, not kMax. Clamping therefore applies only to a text that is a number
  // throughout.
  const CountRow rows[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"x", 0},
      {"1:2", 0},
      {"12a", 0},
      {" 1", 0},
      {"1_000", 0},
      {"0x10", 0},
      {"1.5", 0},
      {"--1", 0},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"9223372036854775808", kMax},
      {"-9223372036854775809", kMin},
      {"99999999999999999999999", kMax},
      {"-99999999999999999999999", kMin},
      {"99999999999999999999999x", 0},
  };
  for (const CountRow& row : rows) {
    EXPECT_EQ(ParseCount(row.text), row.want) << "text \"" << row.text << '"';
  }
}

// Renders what Each passes as "name=count;..." so a row shows its result.
std::string Dump(const Counter& counter) {
  std::string out;
  counter.Each([&out](std::string_view name, std::int64_t n) {
    out += name;
    out += '=';
    out += std::to_string(n);
    out += ';';
  });
  return out;
}

struct CounterRow {
  std::string text;
  std::string each;
  std::int64_t sum;
};

TEST(Counter, EachAndSum) {
  // The name ends at the first colon, so "a:1:2" has the count text "1:2", which is no number and
  // gives 0. A field without a colon is left out, while ":5" is passed on with an empty name.
  // Repeated names are not merged.
  const CounterRow rows[] = {
      {"", "", 0},
      {"   ", "", 0},
      {"a:2 b:3 c", "a=2;b=3;", 5},
      {"a:x", "a=0;", 0},
      {"a:1:2", "a=0;", 0},
      {":5", "=5;", 5},
      {"a:", "a=0;", 0},
      {"a:2 a:3", "a=2;a=3;", 5},
      {"a:-4 b:+1", "a=-4;b=1;", -3},
      {"\tполитика:12\n спорт:3\r\n", "политика=12;спорт=3;", 15},
      // Fields are split at any Unicode white space, here U+00A0 and U+3000.
      {"a:1\u00a0b:2\u3000c:3", "a=1;b=2;c=3;", 6},
      // Out-of-range counts are clamped, and the total wraps around.
      {"a:99999999999999999999", "a=9223372036854775807;", kMax},
      {"a:9223372036854775807 b:1", "a=9223372036854775807;b=1;", kMin},
      {"a:-9223372036854775808 b:-1", "a=-9223372036854775808;b=-1;", kMax},
  };
  for (const CounterRow& row : rows) {
    const Counter counter(row.text);
    EXPECT_EQ(Dump(counter), row.each) << "counter \"" << row.text << '"';
    EXPECT_EQ(counter.Sum(), row.sum) << "counter \"" << row.text << '"';
  }
}

TEST(Counter, DefaultIsEmpty) {
  const Counter counter;
  EXPECT_EQ(Dump(counter), "");
  EXPECT_EQ(counter.Sum(), 0);
}

}  // namespace
}  // namespace lexora::classify
