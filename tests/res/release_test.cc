/*
 * Checks that embedded blobs start on page boundaries, that releasing them takes their pages out
 * of memory while the bytes stay readable, and that Texts finds blobs by key and index until it is
 * released.
 */
#include "res/release.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/res/pagemap.h"

namespace lexora::testing {
std::span<const res::Blob> Blobs();
}

namespace lexora::res {
namespace {

TEST(ReleaseTest, EmbeddedBlobsArePageAligned) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (const Blob& b : testing::Blobs()) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.bytes.data()) % page, 0u) << b.key;
  }
}

// The pages of a released blob leave the resident set; the bytes read the
// same if touched again (they fault in from the executable file).
TEST(ReleaseTest, ReleasedPagesLeaveTheResidentSet) {
  const Blob blob = testing::Blobs()[0];
  ASSERT_EQ(blob.key, "/pages");
  ASSERT_GT(blob.bytes.size(), 5u * 4096);
  const std::string before(blob.bytes.begin(), blob.bytes.end());
  testing::Touch(blob.bytes);
  const auto resident = testing::ResidentPages(blob.bytes);
  if (!resident) GTEST_SKIP() << "/proc/self/pagemap is not readable here";
  // Rounds up, so 20481 bytes count as 6 pages, the last one barely used.
  const std::size_t pages = (blob.bytes.size() + 4095) / 4096;
  EXPECT_EQ(*resident, pages);

  ReleasePages(blob.bytes);
  // This count has to come before the comparison below, because reading the bytes brings the pages
  // back in.
  EXPECT_EQ(testing::ResidentPages(blob.bytes), 0u);
  EXPECT_EQ(std::string(blob.bytes.begin(), blob.bytes.end()), before);
}

TEST(ReleaseTest, TextsFindByKeyAndEmptyOnRelease) {
  Texts texts(testing::Blobs());
  EXPECT_EQ(texts.Get("/twice", 0).size(), 6u);
  EXPECT_GT(texts.Get("/twice", 1).size(), 4096u);
  EXPECT_TRUE(texts.Get("/twice", 2).empty());
  EXPECT_TRUE(texts.Get("/missing").empty());
  // Taken before Release, since Get returns nothing afterwards; the span still gives the address
  // range whose pages are counted below.
  const auto big = texts.Get("/twice", 1);
  testing::Touch(big);
  texts.Release();
  EXPECT_TRUE(texts.Get("/pages").empty());
  EXPECT_TRUE(texts.Get("/twice", 1).empty());
  if (const auto resident = testing::ResidentPages(big)) {
    EXPECT_EQ(*resident, 0u);
  }
}

}  // namespace
}  // namespace lexora::res
