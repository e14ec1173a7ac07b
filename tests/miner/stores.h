#ifndef LEXORA_TESTS_MINER_STORES_H_
#define LEXORA_TESTS_MINER_STORES_H_

// A forms dictionary and a schema built from the small texts of a test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "word/forms.h"
#include "word/schema.h"

namespace lexora::miner {

struct Stores {
  word::forms::Index forms;
  std::unique_ptr<word::SchemaIndex> index;  // null when the schema text is refused

  word::Schema schema() const { return word::Schema(*index); }
};

// The stores of the texts; a refused schema fails the test that builds it
// and names the duplicate key.
inline Stores BuildStores(std::string_view forms, std::string_view schema) {
  Stores s;
  s.forms = word::forms::Index::Build(forms);
  std::string duplicate;
  s.index = word::SchemaIndex::Build(schema, 2026, &duplicate);
  EXPECT_NE(s.index, nullptr) << "duplicate schema key " << duplicate;
  return s;
}

}  // namespace lexora::miner

#endif  // LEXORA_TESTS_MINER_STORES_H_
