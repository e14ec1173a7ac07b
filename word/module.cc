#include "word/internal.h"

namespace lexora::word {
namespace internal {

// Function-local statics: built on first use, so the order in which the
// program's static objects are initialised does not matter.
forms::Index& ModuleForms() {
  static forms::Index index;
  return index;
}
stem::Store& ModuleFixedStems() {
  static stem::Store store;
  return store;
}
stem::Store& ModuleSuffixes() {
  static stem::Store store;
  return store;
}
WordSet& ModuleStop() {
  static WordSet set;
  return set;
}
WordSet& ModuleSequence() {
  static WordSet set;
  return set;
}
WordSet& ModuleTclassStop() {
  static WordSet set;
  return set;
}
WordSet& ModuleTclassSequence() {
  static WordSet set;
  return set;
}

}  // namespace internal

const forms::Index& forms::Default() { return internal::ModuleForms(); }

const WordSet& ModuleList(ListId id) {
  switch (id) {
    case ListId::kStop:
      return internal::ModuleStop();
    case ListId::kSequence:
      return internal::ModuleSequence();
    case ListId::kTclassStop:
      return internal::ModuleTclassStop();
    case ListId::kTclassSequence:
      return internal::ModuleTclassSequence();
  }
  return internal::ModuleStop();  // not reached
}

}  // namespace lexora::word
