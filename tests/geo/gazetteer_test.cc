/*
 * Checks how the place list is read, looked up and loaded. The parameterized cases build a Store
 * from a short text and compare one lookup with the expected coordinates or with no record. The
 * remaining tests cover a very long line, replacing a filled store through Load, and filling one
 * from the embedded blobs through Init, where failed calls must leave the store as it was.
 */
#include "geo/gazetteer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "res/data.h"
#include "res/gzip.h"
#include "tests/res/gzip_fixture.h"
#include "tests/res/pagemap.h"

namespace lexora::geo {
namespace {

struct Row {
  std::string_view text;
  std::string_view name;
  // Empty means Get must return a null pointer for the name.
  std::optional<Coords> want;
};

// gtest finds this by argument-dependent lookup and uses it to print the parameter.
void PrintTo(const Row& r, std::ostream* os) { *os << "«" << r.name << "»"; }

class GetTest : public ::testing::TestWithParam<Row> {};

TEST_P(GetTest, Looks) {
  const Row& row = GetParam();
  const Store store = Store::Build(row.text);
  const Coords* got = store.Get(row.name);
  if (!row.want) {
    EXPECT_EQ(got, nullptr) << "text: " << row.text;
    return;
  }
  // Must stop here on null, since the next lines dereference the pointer.
  ASSERT_NE(got, nullptr) << "text: " << row.text;
  EXPECT_DOUBLE_EQ(got->Latitude, row.want->Latitude);
  EXPECT_DOUBLE_EQ(got->Longitude, row.want->Longitude);
}

constexpr std::string_view kNN = "Нижний_Новгород 56.3269 44.0059\n";

// Names are folded and underscores become spaces when the text is read, but the looked-up name is
// taken as is, so "Нижний Новгород" finds nothing. A later valid line replaces an earlier one; a
// line with 1e400 is dropped and the earlier record stays. Underscores inside numbers are skipped
// (4_1.9 is 41.9), and 0x1p4 reads as 16.
INSTANTIATE_TEST_SUITE_P(
    Lines, GetTest,
    ::testing::Values(
        Row{kNN, "нижний новгород", Coords{56.3269, 44.0059}},
        Row{kNN, "Нижний Новгород", std::nullopt}, Row{kNN, "нижний_новгород", std::nullopt},
        Row{"москва 55.75\n", "москва", std::nullopt},
        Row{"москва 55.75 37.61 центр\n", "москва", std::nullopt},
        Row{"москва северная 37.61\n", "москва", std::nullopt},
        Row{"москва северная 37.61\n", "москва северная", std::nullopt},
        Row{"париж 1 2\nпариж 48.85 2.35\n", "париж", Coords{48.85, 2.35}},
        Row{"париж 48.85 2.35\nпариж 1e400 2\n", "париж", Coords{48.85, 2.35}},
        Row{"рим 4_1.9 1_2.5\n", "рим", Coords{41.9, 12.5}},
        Row{"рим 0x1p4 -1e1\n", "рим", Coords{16, -10}},
        Row{"рим nan 1\nрим inf 1\n", "рим", std::nullopt},  // not a place on a map
        Row{"рим 41,9 12,5\n", "рим", std::nullopt},
        Row{"\r\n\nрим\t41.9\u00a012.5\r\n", "рим", Coords{41.9, 12.5}},
        Row{"ТОКИО 35.68 139.69", "токио", Coords{35.68, 139.69}},  // no final newline
        Row{"東京 35.68 139.69\n", "東京", Coords{35.68, 139.69}},
        Row{"bad\xff_name 1 2\n", "bad\xff name", Coords{1, 2}},
        Row{"_ 1 2\n", " ", Coords{1, 2}}));

TEST(StoreTest, MegabyteLineAndSharedRecords) {
  std::string text = std::string(1 << 20, 'x') + " 1 2\nрим 41.9 12.5\n";
  const Store store = Store::Build(text);
  EXPECT_NE(store.Get(std::string(1 << 20, 'x')), nullptr);
  EXPECT_EQ(store.Get("рим"), store.Get("рим"));  // one record, shared
  EXPECT_EQ(store.size(), 2u);
}

TEST(GeoLoadTest, ErrorsAndSuccess) {
  Store store = Store::Build(kNN);
  EXPECT_EQ(Load({}, store).code(), res::GzipError::kHeader);
  // The failed Load on empty input kept the old places; the successful one below replaces them
  // instead of adding.
  EXPECT_NE(store.Get("нижний новгород"), nullptr);
  ASSERT_TRUE(Load(testing::Gzip("рим 41.9 12.5"), store).ok());
  EXPECT_EQ(store.Get("нижний новгород"), nullptr);
  EXPECT_NE(store.Get("рим"), nullptr);
}

TEST(GeoInitTest, LoadsEmbeddedTextOnce) {
  // Brings the pages into memory first, so that zero resident pages after Init shows it released
  // them.
  for (const res::Blob& b : res::data::Geo()) testing::Touch(b.bytes);
  Store store;
  ASSERT_TRUE(Init(store).ok());
  for (const res::Blob& b : res::data::Geo()) {
    // An empty result means there is no count to check.
    if (const auto resident = testing::ResidentPages(b.bytes)) {
      EXPECT_EQ(*resident, 0u);
    }
  }
  const std::size_t places = store.size();
  EXPECT_GT(places, 0u);
  EXPECT_EQ(Init(store).code(), res::GzipError::kHeader);
  EXPECT_EQ(store.size(), places);
}

}  // namespace
}  // namespace lexora::geo
