// The loaders over the embedded resource texts: each loads, releases its
// bytes (they leave the resident set), and a second call finds no data.
#include <gtest/gtest.h>

#include "res/data.h"
#include "res/gzip.h"
#include "tests/res/pagemap.h"
#include "word/forms.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::word {
namespace {

struct Loader {
  const char* name;
  util::Status (*init)();
  std::span<const res::Blob> (*table)();
};

TEST(InitTest, LoadReleaseAndNoSecondLoad) {
  const Loader loaders[] = {
      {"stop", stop::Init, res::data::WordStop},
      {"tclass stop", tclass::stop::Init, res::data::TclassStop},
      {"sequence", sequence::Init, res::data::WordSequence},
      {"tclass sequence", tclass::sequence::Init, res::data::TclassSequence},
      {"forms", forms::Init, res::data::Forms},
      {"stem", stem::Init, res::data::Stem},
  };
  for (const Loader& l : loaders) {
    for (const res::Blob& b : l.table()) testing::Touch(b.bytes);
    EXPECT_TRUE(l.init().ok()) << l.name;
    for (const res::Blob& b : l.table()) {
      if (const auto resident = testing::ResidentPages(b.bytes)) {
        EXPECT_EQ(*resident, 0u) << l.name << " " << b.key;
      }
    }
    EXPECT_EQ(l.init().code(), res::GzipError::kHeader) << l.name;
  }
  // The stores stay as the first load left them.
  EXPECT_TRUE(stop::Storage().Check(""));
  EXPECT_TRUE(tclass::stop::Storage().Check("99"));
  EXPECT_GT(forms::Default().size(), 0u);
  EXPECT_FALSE(stem::NewProcessor().ProcessToString("слово").empty());
}

}  // namespace
}  // namespace lexora::word
