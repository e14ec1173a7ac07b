#ifndef LEXORA_TESTS_NER_SHIPPED_H_
#define LEXORA_TESTS_NER_SHIPPED_H_

// The stores the name tagger reads, built from the shipped data (data/*.gz)
// once per process; the tagger's tests and its benchmark share them.

#include "geo/gazetteer.h"
#include "ner/model.h"
#include "word/forms.h"
#include "word/schema.h"

namespace lexora::ner::shipped {

struct Stores {
  word::forms::Index forms;
  word::SchemaIndex schema;
  geo::Store gazetteer;
  Model model;
  bool loaded = word::forms::Init(forms).ok() && word::InitS(schema).ok() &&
                geo::Init(gazetteer).ok() && Init(model).ok();
};

inline const Stores& Get() {
  static const auto* stores = new Stores;
  return *stores;
}

}  // namespace lexora::ner::shipped

#endif  // LEXORA_TESTS_NER_SHIPPED_H_
