/*
 * Checks the text-to-double parser, which yields an empty optional unless the whole string is a
 * valid literal in range. Tables cover accepted values, infinities and NaN, and rejected
 * spellings; a last test feeds in digit strings far longer than a double can hold.
 */
#include "word/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lexora::word {
namespace {

// A hexadecimal mantissa is scaled by a power of two: "0x1.8p1" is 1.5 * 2 = 3. An underscore may
// stand between digits or right after "0x". Values too small for a double, such as 1e-400, become
// 0 and are not refused.
TEST(ParseFloatLiteralTest, Accepted) {
  const struct {
    std::string_view s;
    double value;
  } rows[] = {
      {"0", 0},        {"12.5", 12.5},      {"-3", -3},          {"+3", 3},
      {"1e5", 1e5},    {"1E5", 1e5},        {"1e+5", 1e5},       {"2.5e-3", 2.5e-3},
      {".5", 0.5},     {"5.", 5},           {"007", 7},          {"1_000", 1000},
      {"1_000.000_1", 1000.0001},           {"1e1_0", 1e10},     {"0x1p4", 16},
      {"0X1P-2", 0.25}, {"0x1.8p1", 3},     {"0x_1p0", 1},       {"-0x10p0", -16},
      {"0xAbCp0", 0xABC},                   {"1e-400", 0},       {"0e99999", 0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const auto& row : rows) {
    const auto v = ParseFloatLiteral(row.s);
    ASSERT_TRUE(v.has_value()) << row.s;
    EXPECT_DOUBLE_EQ(*v, row.value) << row.s;
  }
}

TEST(ParseFloatLiteralTest, SpecialValues) {
  for (std::string_view s : {"inf", "Inf", "INFINITY", "+inf", "-Infinity"}) {
    const auto v = ParseFloatLiteral(s);
    ASSERT_TRUE(v.has_value()) << s;
    EXPECT_TRUE(std::isinf(*v)) << s;
    EXPECT_EQ(*v < 0, s[0] == '-') << s;
  }
  // NaN is unequal even to itself, so only isnan can confirm it.
  for (std::string_view s : {"nan", "NaN", "NAN"}) {
    const auto v = ParseFloatLiteral(s);
    ASSERT_TRUE(v.has_value()) << s;
    EXPECT_TRUE(std::isnan(*v)) << s;
  }
}

// Overflow is refused, unlike underflow. "0x1e5" fails because e is a hexadecimal digit there,
// leaving no p exponent.
TEST(ParseFloatLiteralTest, Rejected) {
  for (std::string_view s :
       {"", "+", "-", ".", "e5", "1e", "1e+", "1.2.3", "1e5.0", " 1", "1 ", "12a", "кот",
        "1e400", "-1e400", "0x1p99999", "1.8e308", "_1", "1_", "1__0", "1_.5", "1._5", "1_e5",
        "1e_5", "0x", "0x1", "0xp1", "0x1.8", "0x1e5", "+nan", "-nan", "nana", "infin",
        "infinityy", "in", "0_x1p0", "1,5", "١٢", "12\xff"}) {
    EXPECT_FALSE(ParseFloatLiteral(s).has_value()) << s;
  }
}

TEST(ParseFloatLiteralTest, LongDigitStrings) {
  const std::string ones(100000, '1');
  EXPECT_FALSE(ParseFloatLiteral(ones).has_value());  // 1.1e99999: out of range
  const std::string small = "0." + std::string(100000, '0') + "1";
  ASSERT_TRUE(ParseFloatLiteral(small).has_value());
  EXPECT_EQ(*ParseFloatLiteral(small), 0);
}

}  // namespace
}  // namespace lexora::word
