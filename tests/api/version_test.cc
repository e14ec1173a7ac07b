/*
 * Checks that the version string is three dotted numbers, a slash and exactly twelve digits.
 */
#include "api/version.h"

#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace lexora::api {
namespace {

TEST(VersionTest, IsReleaseSlashBuildStamp) {
  const std::string v(Version());
  EXPECT_TRUE(std::regex_match(v, std::regex(R"(\d+\.\d+\.\d+/\d{12})"))) << v;
}

}  // namespace
}  // namespace lexora::api
