#ifndef LEXORA_MINER_COMPARATOR_H_
#define LEXORA_MINER_COMPARATOR_H_

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "word/schema.h"

namespace lexora::miner {

// A keyword form together with the entity kind ("гео", "страна", "лицо",
// "орг") that one of its labels stands for.
struct MetaRecord {
  std::string tag;
  std::string meta;

  friend bool operator==(const MetaRecord&, const MetaRecord&) = default;
};

// The word forms of the current search path, slot k for window position k + 1.
// Slots are never cleared: a slot beyond the current key's length keeps the
// form an earlier search put there.
inline constexpr int kPlaceholders = 5;
using Placeholders = std::array<std::string, kPlaceholders>;

// The entity kinds a label stands for; empty for any label but the four of
// the table ("=гео", "=страна", "=лицо", "=орг").
std::span<const std::string_view> MetaKinds(std::string_view label);

// Decides, for one head position of the token window, which schema keys stand
// and what they yield. The search offers every matching key with its word
// count, longest first; the comparator keeps only the matches of the greatest
// word count, prefers specific keys to generic ones (keys holding a label
// such as "=гео" in place of a word) of the same length, and drops everything
// at that length once two accepted matches disagree in their keyword forms.
//
// The two result lists are borrowed from process-wide pools at construction
// and handed back by `Close` (or the destructor), so their storage passes from
// one analysis to the next. A comparator is used by one thread only; the pools
// are safe for any number of threads.
class Comparator {
 public:
  // The schema must outlive the comparator.
  explicit Comparator(const word::Schema& schema);
  ~Comparator();
  Comparator(const Comparator&) = delete;
  Comparator& operator=(const Comparator&) = delete;

  // Forgets the previous head position; keeps the lists' storage.
  void Reset();

  // Offers a key of `n` words; `placeholders` are the search's slots, read
  // when the key is generic and its keyword forms are "@N" or "$N" templates.
  void Push(std::string_view key, int n, const Placeholders& placeholders);
  // The same for a key whose entry the caller has looked up already.
  void Push(std::string_view key, const word::SchemaEntry& entry, int n,
            const Placeholders& placeholders);

  int Size() const { return size_; }
  bool Slang() const { return slang_; }
  const std::vector<std::string>& Data() const { return data_; }
  const std::vector<MetaRecord>& MetaData() const { return meta_data_; }

  // Gives both lists back to their pools; nothing may be called afterwards
  // except the destructor.
  void Close();

 private:
  void PushForms(const word::SchemaEntry& entry, bool generic, const Placeholders& placeholders);
  void PushMeta(std::string_view tag, std::span<const std::string_view> labels);
  // Expands "@N" and "$N" templates of a generic key's forms into `expanded_`.
  void PrepareTags(std::span<const std::string_view> forms, const Placeholders& placeholders);
  void Clear() {
    data_.clear();
    meta_data_.clear();
  }

  int size_ = 0;
  word::Schema schema_;
  std::vector<std::string> data_;
  std::vector<MetaRecord> meta_data_;
  bool is_common_ = false;
  bool slang_ = false;
  bool was_collision_ = false;
  bool closed_ = false;

  // Scratch space, kept between calls so that steady use allocates nothing.
  std::vector<std::string> expanded_;
  std::string joined_entry_;
  std::string joined_data_;
  std::string lower_;
};

}  // namespace lexora::miner

#endif  // LEXORA_MINER_COMPARATOR_H_
