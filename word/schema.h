#ifndef LEXORA_WORD_SCHEMA_H_
#define LEXORA_WORD_SCHEMA_H_

// The keyword schema: the dictionary of the analysis core. A key is a word form
// or a phrase of up to five word forms joined with "_" (a position may hold a
// label such as "=гео" instead of a word form: a generic key). An entry is the
// key's definition fields joined with single spaces:
//   "+form"  a keyword form to report (the "+" dropped); "+" or "-" alone: nothing
//   "=label" a label, kept whole with its "="
//   "!"      the slang mark
//   anything else: nothing
//
// Text format (one definition per line, fields split at Unicode white space):
// the first field is the key, the rest is the entry. A line containing "%y" is a
// year template, loaded once per year from 1998 to the current year plus 2 with
// "%y" replaced by the year. Every number 1..9999 then gets the built-in entry
// "N =число", replacing whatever the text gave that key. A key defined twice is
// a broken resource: the module-level loader stops the process.
//
// Thread safety: an index is immutable once built; any number of threads may
// read it at once. The module-level index is built once at start-up.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace lexora::word {

// What `Schema::Get` reads from one entry. The views point into the index and
// stay valid as long as it does (for the module-level index: the whole run).
struct SchemaRecord {
  std::vector<std::string_view> forms;   // keyword forms, without the "+"
  std::vector<std::string_view> labels;  // labels, "=" included
  bool slang = false;

  void Clear() {
    forms.clear();
    labels.clear();
    slang = false;
  }
};

// The built index: key -> entry, plus, for the keyword search, the set of
// phrase prefixes (strings that some key continues with "_").
class SchemaIndex {
 public:
  SchemaIndex() = default;  // an empty index

  // One lookup tells both whether `key` has an entry and whether some longer
  // key begins with `key` followed by "_".
  struct Probe {
    const std::string* entry = nullptr;  // null when the key has no entry
    bool prefix = false;
  };

  // Builds an index from the text with year templates up to `current_year` + 2.
  // On a key defined twice returns null and stores the key in `*duplicate`.
  static std::unique_ptr<SchemaIndex> Build(std::string_view text, int current_year,
                                            std::string* duplicate);

  Probe Find(std::string_view key) const {
    auto it = nodes_.find(key);
    if (it == nodes_.end()) return {};
    return {it->second.has_entry ? &it->second.entry : nullptr, it->second.prefix};
  }

  std::size_t size() const { return entries_; }

 private:
  struct Node {
    std::string entry;
    bool has_entry = false;
    bool prefix = false;
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };

  // Loads one definition line; false on a duplicate key (stored in *duplicate).
  bool LoadLine(std::string_view line, std::string* duplicate);

  std::unordered_map<std::string, Node, Hash, std::equal_to<>> nodes_;
  std::size_t entries_ = 0;
};

// Loads the embedded "/schemadb" text into the module-level index and releases
// the embedded bytes. Returns the decompression error of a broken gzip header,
// leaving the index as it was; a duplicate key ends the process (see Init).
// Start-up only.
[[nodiscard]] std::error_code InitS();

// Builds the module-level index from the decompressed "/schemadb" text. A
// duplicate key writes "double schema key: <key>" to standard error and ends
// the process with status 1. Called once at start-up, before any `Schema` use.
void Init(std::string_view text);

// The module-level index (empty until `Init` has run; the same object
// before and after).
const SchemaIndex& Index();

// The calendar year of the local clock, as the loader uses it.
int CurrentYear();

// A read handle on an index; cheap to copy. The default handle reads the
// module-level index.
class Schema {
 public:
  Schema() : index_(&Index()) {}
  explicit Schema(const SchemaIndex& index) : index_(&index) {}

  // Whether the index has an entry for exactly this key (an empty entry counts).
  bool IsKeyword(std::string_view key) const { return index_->Find(key).entry != nullptr; }

  // The keyword forms, labels and slang mark of the key's entry, in entry order;
  // an empty record for a key without an entry. Reuses `out`'s storage.
  void Get(std::string_view key, SchemaRecord* out) const;
  SchemaRecord Get(std::string_view key) const {
    SchemaRecord r;
    Get(key, &r);
    return r;
  }

  // Classifies the fields of an entry text as `Get` does.
  static void Parse(std::string_view entry, SchemaRecord* out);

  SchemaIndex::Probe Find(std::string_view key) const { return index_->Find(key); }

 private:
  const SchemaIndex* index_;
};

}  // namespace lexora::word

#endif  // LEXORA_WORD_SCHEMA_H_
