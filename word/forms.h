#ifndef LEXORA_WORD_FORMS_H_
#define LEXORA_WORD_FORMS_H_

// The word-forms dictionary: maps an inflected form to its lemmas.
//
// Text format (lines are not lower-cased): each line is a group; its first
// field is the lemma and every field of the line, the lemma included, is a
// form of it. A form in several groups collects the lemmas of all of them, in
// line order, without repeats.
//
// Thread safety: an Index is only read after it is built; EachForm may run on
// any number of threads at once, with no lock. The module-level index is
// filled by Init on the start-up thread before any reader starts.

#include <cstddef>
#include <span>
#include <string_view>

#include "util/function_ref.h"
#include "util/status.h"
#include "word/hyphen.h"
#include "word/string_table.h"

namespace lexora::word::forms {

// Receives one form. The view is valid only during the call (it may point
// into a scratch buffer of EachForm). Return true for more, false to stop.
using FormVisitor = util::FunctionRef<bool(std::string_view form)>;

class Index {
 public:
  Index() = default;

  // Builds the index from the decompressed text. Never fails; blank lines
  // are skipped.
  static Index Build(std::string_view text);

  // Presents to visit first the word itself, then its related forms, one
  // string per call, until visit returns false:
  //  1. the word;
  //  2. a word with an entry: each of its lemmas other than the word, in
  //     order; nothing more;
  //  3. Cyrillic initials (lower-case letters а..я and ё): "а.с.X" goes on as
  //     EachForm("X") when X is not empty, "а.X" as EachForm("X") when X does
  //     not begin with ".";
  //  4. a hyphenated word, split at its first "-": every l "-" r, l from
  //     EachForm(left) (slowest), r from EachForm(right), except the word
  //     itself. The right part is split again at its own hyphens, at most
  //     kMaxHyphenSplits times in all: the part after the last split keeps
  //     its hyphens (this bounds the recursion for hostile input). A word
  //     longer than kMaxHyphenWordBytes is not split at all: no entry or key
  //     is that long, and every combination would copy the whole word.
  // Nothing is remembered between calls: a string may be presented twice.
  void EachForm(std::string_view word, FormVisitor visit) const;

  // The lemmas of a form, in order (empty when the form has no entry).
  ListIndex::Values Lemmas(std::string_view form) const { return index_.Find(form); }

  std::size_t size() const { return index_.keys(); }
  std::size_t MemoryBytes() const { return index_.MemoryBytes(); }

 private:
  bool Walk(std::string_view word, FormVisitor visit, int splits) const;

  ListIndex index_;
};

// Builds an index from one gzip stream (the format above). On a bad gzip
// header returns the error and leaves out unchanged.
util::Status Load(std::span<const unsigned char> gz, Index& out);

// Loads the embedded "/formsdb" text into the module-level index and releases
// the embedded bytes. On error the index is left as it was. Start-up only.
util::Status Init();
// The same into `out`.
util::Status Init(Index& out);

// The module-level index (empty before Init).
const Index& Default();

// A handle without state on the module-level index, as the analysis core
// holds it; any two handles behave the same.
class Storage {
 public:
  void EachForm(std::string_view word, FormVisitor visit) const {
    Default().EachForm(word, visit);
  }
};

}  // namespace lexora::word::forms

#endif  // LEXORA_WORD_FORMS_H_
