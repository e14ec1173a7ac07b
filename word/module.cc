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

bool stop::Storage::Check(std::string_view s) const {
  return stop::Check(internal::ModuleStop(), s);
}
bool sequence::Storage::Check(std::string_view s) const {
  return internal::ModuleSequence().Contains(s);
}
bool tclass::stop::Storage::Check(std::string_view s) const {
  return word::stop::Check(internal::ModuleTclassStop(), s);
}
bool tclass::sequence::Storage::Check(std::string_view s) const {
  return internal::ModuleTclassSequence().Contains(s);
}

bool stop::Storage::Extends(std::string_view prefix) const {
  return internal::ModuleStop().Extends(prefix);
}
bool sequence::Storage::Extends(std::string_view prefix) const {
  return internal::ModuleSequence().Extends(prefix);
}
bool tclass::stop::Storage::Extends(std::string_view prefix) const {
  return internal::ModuleTclassStop().Extends(prefix);
}
bool tclass::sequence::Storage::Extends(std::string_view prefix) const {
  return internal::ModuleTclassSequence().Extends(prefix);
}

}  // namespace lexora::word
