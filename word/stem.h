#ifndef LEXORA_WORD_STEM_H_
#define LEXORA_WORD_STEM_H_

// The stemmer: reduces a word to one or more stems by table lookup.
//
// Two stores, read from texts whose lines are lower-cased and split into
// fields: a line "w" makes w its own entry; "k v1 v2 ..." adds v1, v2, ... to
// k's entry (repeats dropped, first-added order kept).
//  - fixed store: a word's stems (a one-field line protects a word from
//    suffix stripping);
//  - suffix store: a word tail and its replacements, "_" meaning "remove the
//    tail, add nothing".
//
// Process(word) hands out each distinct stem once, by the first rule that
// applies (the word itself is not lower-cased; lookups are exact):
//  1. the word has a fixed entry: its values;
//  2. the word is a floating-point literal (see word/number.h): the word;
//  3. the word holds "-": split at the first "-"; for each stem l of the left
//     part (slowest) and each stem r of the right part, "l-r". The right
//     part is split again at its hyphens, at most kMaxHyphenSplits times in
//     all (the part after the last split keeps its hyphens). A word longer
//     than kMaxHyphenWordBytes is not split at all and goes on to rule 4
//     (word/hyphen.h says why);
//  4. the longest tail of the word (the whole word first, never the empty
//     tail) with a suffix entry: the head before it plus each value. Tails
//     longer than the longest suffix entry are not looked at, so the work is
//     bounded by that length, not by the word's;
//  5. otherwise the word.
// At most kMaxStems stems are handed out per word (the hyphen rule multiplies
// the stems of the parts; this bounds time and memory on hostile input).
//
// Thread safety: stores are only read after they are built. Process and
// ProcessToString may run on any number of threads at once without locks;
// their scratch lists come from a per-thread pool (borrowed and returned in
// LIFO order, so callbacks may call the stemmer again).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/function_ref.h"
#include "util/status.h"
#include "word/hyphen.h"
#include "word/string_table.h"

namespace lexora::word::stem {

class Store {
 public:
  Store() = default;

  // Builds a store from the decompressed text. Never fails.
  static Store Build(std::string_view text);

  // The values of key, in order; empty when the key is unknown (an unknown
  // form). Views are valid while the store lives. Most unknown keys are
  // answered by the filter alone.
  ListIndex::Values Get(std::string_view key) const {
    if (key.size() > max_key_ || !filter_.MayContain(key)) return {};
    return index_.Find(key);
  }

  std::size_t size() const { return index_.keys(); }
  // The length in bytes of the longest key.
  std::size_t max_key() const { return max_key_; }

 private:
  ListIndex index_;
  KeyFilter filter_;  // every key with an entry
  std::size_t max_key_ = 0;
};

// Receives one stem; the view is valid only during the call.
using StemVisitor = util::FunctionRef<void(std::string_view stem)>;

class Processor {
 public:
  static constexpr std::size_t kMaxStems = 256;

  // The stores must outlive the processor.
  Processor(const Store& fixed, const Store& suffix) : fixed_(&fixed), suffix_(&suffix) {}

  // Calls visit once per distinct stem of word, in rule order.
  void Process(std::string_view word, StemVisitor visit) const;

  // The stems of word joined with "|" ("" only when the one stem is empty).
  std::string ProcessToString(std::string_view word) const;

  // The same into `out` (overwritten), reusing its storage: once `out` has
  // grown to the longest result, stemming allocates nothing.
  void ProcessInto(std::string_view word, std::string* out) const;


 private:
  bool Run(std::string_view word, util::FunctionRef<bool(std::string_view)> visit, int splits) const;

  const Store* fixed_;
  const Store* suffix_;
};

// Builds both stores from their gzip streams: decompresses fixed then suffix,
// returning the first error (out untouched), then parses.
util::Status Load(std::span<const unsigned char> fixed_gz,
                                   std::span<const unsigned char> suffix_gz, Store& fixed,
                                   Store& suffix);

// Loads the embedded "/stem/fixed" and "/stem/suffix" texts into the
// module-level stores and releases the embedded bytes. On error the stores are
// left as they were. Start-up only.
util::Status Init();
// The same into the given stores.
util::Status Init(Store& fixed, Store& suffix);

// A processor over the module-level stores (empty before Init: every word
// then goes through the number, hyphen and plain rules only).
Processor NewProcessor();

}  // namespace lexora::word::stem

#endif  // LEXORA_WORD_STEM_H_
