#ifndef LEXORA_WORD_KEYWORD_DF_H_
#define LEXORA_WORD_KEYWORD_DF_H_

// How specific a keyword is: in how many documents of a news corpus the
// analysis finds it, out of how many. A keyword that few documents hold says
// more about a text than one that many hold. A general keyword is common in
// the news of every subject alike (рамка, частность-like words) and says
// nothing about any text.
//
// Text format ("/keywords/df"): a line "documents N", then one line per
// keyword, "key count", "key count general" or "key count source" (the own
// name of a news source of the corpus: rt, риа новости), the key as the
// keyword search counts it ("_" between words). Lines of another shape are skipped; a later
// line of a key replaces an earlier one.
//
// Thread safety: a table is only read once built.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/status.h"

namespace lexora::word::keyword_df {

class Table {
 public:
  Table() = default;  // knows no keyword and no document
  static Table Parse(std::string_view text);

  // What the table says of one key: the documents of the corpus that hold it
  // and whether it is general or a source's name; 0 and false for a key not
  // listed.
  struct Entry {
    std::uint32_t count = 0;
    bool general = false;
    bool source = false;
    // ln((documents + 1) / (count + 1)): how specific the key is, computed
    // once when the table is built; 0 for a key not listed.
    double idf = 0;
  };
  Entry Find(std::string_view key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? Entry{} : it->second;
  }
  std::uint32_t Count(std::string_view key) const { return Find(key).count; }
  std::uint32_t Documents() const { return documents_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
  std::uint32_t documents_ = 0;
};

// Loads the embedded text into `out` and releases the embedded bytes;
// returns the decompression error of a broken text. Start-up only.
util::Status Init(Table& out);

}  // namespace lexora::word::keyword_df

#endif  // LEXORA_WORD_KEYWORD_DF_H_
