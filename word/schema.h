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
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/flat_table.h"
#include "util/hash.h"
#include "util/status.h"
#include "word/keyword_df.h"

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

// One entry as the index holds it, its fields classified once when the index
// is built (see `Schema::Parse`). Views into the index, valid as long as it is.
struct SchemaEntry {
  std::span<const std::string_view> forms;   // keyword forms, without the "+"
  std::span<const std::string_view> labels;  // labels, "=" included
  bool slang = false;
};

// The built index: key -> entry, plus, for the keyword search, the set of
// phrase prefixes (strings that some key continues with "_").
//
// Data layout: one util::FlatTable whose 16-byte slots hold a key's hash tag,
// where its bytes lie in the arena, its prefix mark and its entry number, so
// a lookup that misses touches only the slots, and a hit the slot, the key
// bytes and the entry. The arena holds every key and every entry text; the entries' views
// point into it. Move-only: the views follow the buffers they point into.
class SchemaIndex {
 public:
  SchemaIndex() = default;  // an empty index
  SchemaIndex(SchemaIndex&&) = default;
  SchemaIndex& operator=(SchemaIndex&&) = default;
  SchemaIndex(const SchemaIndex&) = delete;
  SchemaIndex& operator=(const SchemaIndex&) = delete;

  // One lookup tells both whether `key` has an entry and whether some longer
  // key begins with `key` followed by "_".
  struct Probe {
    const SchemaEntry* entry = nullptr;  // null when the key has no entry
    bool prefix = false;
  };

  // Builds an index from the text with year templates up to `current_year` + 2.
  // On a key defined twice returns null and stores the key in `*duplicate`.
  static std::unique_ptr<SchemaIndex> Build(std::string_view text, int current_year,
                                            std::string* duplicate);

  Probe Find(std::string_view key) const {
    if (slots_.slots() == 0 || key.size() > max_length_) return {};
    const std::uint64_t h = util::Hash(key);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const Slot& slot = slots_.Walk(h, [&](const Slot& used) {
      return used.tag == tag && (used.length & kLengthMask) == key.size() &&
             util::SameBytes(arena_.data() + used.offset, key.data(), key.size());
    });
    if (slots_.Empty(slot)) return {};
    return {slot.entry == 0 ? nullptr : &entries_[slot.entry - 1], (slot.length & kPrefix) != 0};
  }

  std::size_t size() const { return entries_.size(); }
  // The length of the longest key: Find answers a longer one with nothing.
  std::size_t max_length() const { return max_length_; }

 private:
  struct Node {
    std::string entry;
    bool has_entry = false;
    bool prefix = false;
  };
  using Nodes = util::StringMap<Node>;

  struct Slot {
    std::uint32_t tag = 0;     // the high half of the key's hash
    std::uint32_t offset = 0;  // the key's bytes in arena_
    std::uint32_t length = 0;  // the key's length, kUsed and kPrefix
    std::uint32_t entry = 0;   // 1 + the index in entries_; 0: no entry
    bool operator==(const Slot&) const = default;
  };
  static constexpr std::uint32_t kUsed = 1u << 31;
  static constexpr std::uint32_t kPrefix = 1u << 30;
  static constexpr std::uint32_t kLengthMask = kPrefix - 1;

  // Loads one definition line; false on a duplicate key (stored in *duplicate).
  static bool LoadLine(Nodes& nodes, std::string_view line, std::string* duplicate);
  // Turns the loaded nodes into the table.
  void Freeze(const Nodes& nodes);

  util::FlatTable<Slot> slots_;
  std::size_t max_length_ = 0;
  std::vector<char> arena_;
  std::vector<std::string_view> fields_;  // the entries' forms and labels
  std::vector<SchemaEntry> entries_;
};

// Loads the embedded "/schemadb" text into the module-level index and releases
// the embedded bytes. Returns the decompression error of a broken gzip header,
// leaving the index as it was; a duplicate key ends the process (see Init).
// Start-up only.
util::Status InitS();
// The same into `out`.
util::Status InitS(SchemaIndex& out);

// Builds the module-level index from the decompressed "/schemadb" text. A
// duplicate key writes "double schema key: <key>" to standard error and ends
// the process with status 1. Called once at start-up, before any `Schema` use.
void Init(std::string_view text);
void Init(std::string_view text, SchemaIndex& out);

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
  // The same with the keywords' corpus frequencies, which rank what the
  // search finds; the table must outlive the schema and its copies.
  Schema(const SchemaIndex& index, const keyword_df::Table& df) : index_(&index), df_(&df) {}
  Schema(const SchemaIndex&, keyword_df::Table&&) = delete;  // would dangle

  // Whether the index has an entry for exactly this key (an empty entry counts).
  bool IsKeyword(std::string_view key) const { return index_->Find(key).entry != nullptr; }

  // The key's entry, or null when it has none.
  const SchemaEntry* Entry(std::string_view key) const { return index_->Find(key).entry; }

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
  std::size_t MaxKeyLength() const { return index_->max_length(); }

  // The keywords' corpus frequencies; an empty table when none was given.
  const keyword_df::Table& Frequencies() const { return *df_; }

 private:
  static const keyword_df::Table kNoFrequencies;

  const SchemaIndex* index_;
  const keyword_df::Table* df_ = &kNoFrequencies;
};

}  // namespace lexora::word

#endif  // LEXORA_WORD_SCHEMA_H_
