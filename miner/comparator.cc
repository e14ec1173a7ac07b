/*
 * Resolves the schema keys offered for one head position into keyword forms and entity records.
 * Push weighs a key by word count and by whether it is generic, clearing what stood when a better
 * one arrives. PushForms then appends the key's forms or, on disagreement, empties both lists and
 * leaves a collision mark. Templates of generic keys are filled from the search's slots, and
 * entity records are derived from labels. Reset has to run between head positions, since the size
 * and the marks otherwise carry over.
 */
#include "miner/comparator.h"

#include <cstddef>
#include <mutex>
#include <utility>

#include "res/lines.h"
#include "util/string.h"

namespace lexora::miner {

namespace {

// A pool of lists shared by every comparator of the process. Hands out a list
// that a closed comparator gave back, or a new one with room for 64 entries.
// At most kMaxIdle lists are kept, so a burst of concurrent analyses leaves
// no more than that behind.
template <typename T>
class ListPool {
 public:
  std::vector<T> Take() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        std::vector<T> list = std::move(idle_.back());
        idle_.pop_back();
        return list;
      }
    }
    std::vector<T> list;
    list.reserve(kInitialCapacity);
    return list;
  }

  void Give(std::vector<T>&& list) {
    // Clearing before the lock keeps the destruction of the elements outside it, while the
    // vector's own capacity survives for the next Take.
    list.clear();
    std::lock_guard lock(mu_);
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(list));
  }

 private:
  static constexpr std::size_t kInitialCapacity = 64;
  static constexpr std::size_t kMaxIdle = 256;
  std::mutex mu_;
  std::vector<std::vector<T>> idle_;
};

ListPool<std::string>& DataPool() {
  static ListPool<std::string> pool;
  return pool;
}

ListPool<MetaRecord>& MetaDataPool() {
  static ListPool<MetaRecord> pool;
  return pool;
}

struct MetaName {
  std::string_view label;
  std::array<std::string_view, 1> kinds;
};
constexpr MetaName kMetaNames[] = {
    {"=гео", {"гео"}},
    {"=страна", {"страна"}},
    {"=лицо", {"лицо"}},
    {"=орг", {"орг"}},
};

void Join(const auto& items, std::string* out) {
  out->clear();
  bool first = true;
  for (const auto& item : items) {
    if (!first) out->push_back('.');
    first = false;
    out->append(item);
  }
}

// The slot number of an "@N" template (the text after "@"), 0 when it names
// no slot. A leading sign is accepted; anything but digits after it is not.
int SlotOf(std::string_view n) {
  bool negative = false;
  if (!n.empty() && (n[0] == '+' || n[0] == '-')) {
    negative = n[0] == '-';
    n.remove_prefix(1);
  }
  if (n.empty()) return 0;
  long value = 0;
  for (char c : n) {
    if (c < '0' || c > '9') return 0;
    // Growth stops once the value exceeds 5, so a long run of digits cannot overflow, yet the
    // remaining characters are still checked: "003" gives 3, and "12345" stops at 12 and ends as
    // 0.
    if (value <= kPlaceholders) value = value * 10 + (c - '0');
  }
  if (negative || value < 1 || value > kPlaceholders) return 0;
  return static_cast<int>(value);
}

}  // namespace

std::span<const std::string_view> MetaKinds(std::string_view label) {
  // The loop variable has to be a reference: the returned span points into the static table, and a
  // copy would die with the loop.
  for (const auto& name : kMetaNames) {
    if (name.label == label) return name.kinds;
  }
  return {};
}

Comparator::Comparator(const word::Schema& schema)
    : schema_(schema), data_(DataPool().Take()), meta_data_(MetaDataPool().Take()) {}

Comparator::~Comparator() { Close(); }

void Comparator::Close() {
  // The destructor calls this as well, so the flag keeps the lists from being given to the pools
  // twice.
  if (closed_) return;
  closed_ = true;
  DataPool().Give(std::move(data_));
  MetaDataPool().Give(std::move(meta_data_));
}

void Comparator::Reset() {
  size_ = 0;
  Clear();
  is_common_ = false;
  slang_ = false;
  was_collision_ = false;
}

void Comparator::Push(std::string_view key, int n, const Placeholders& placeholders) {
  static const word::SchemaEntry kNoEntry;
  const word::SchemaEntry* entry = schema_.Entry(key);
  // An unknown key goes on as a default-constructed entry instead of being skipped, so it still
  // takes part in the choice by word count.
  Push(key, entry != nullptr ? *entry : kNoEntry, n, placeholders);
}

void Comparator::Push(std::string_view key, const word::SchemaEntry& entry, int n,
                      const Placeholders& placeholders) {
  const bool generic = key.find('=') != std::string_view::npos;
  // For example, a generic key of 2 words is replaced by a specific one of 2; after that another
  // generic key of 2 words is ignored and a key of 1 word is dropped here.
  if (n < size_) return;
  if (n > size_) {
    Clear();
    size_ = n;
    is_common_ = generic;
    slang_ = false;
    was_collision_ = false;
  } else if (!is_common_ && generic) {
    return;  // a specific match stands; generic keys of its length do not count
  } else if (is_common_ && !generic) {
    Clear();  // the specific key replaces the generic matches
    is_common_ = false;
    slang_ = false;
    was_collision_ = false;
  }
  PushForms(entry, generic, placeholders);
}

void Comparator::PushForms(const word::SchemaEntry& entry, bool generic,
                           const Placeholders& placeholders) {
  // A collision leaves `data_` empty, so without this mark the next key of the same rank would
  // pass as the first one.
  if (was_collision_) return;
  if (!data_.empty()) {
    // The stored forms, not their expansion, are compared with what stands.
    Join(entry.forms, &joined_entry_);
    Join(data_, &joined_data_);
    if (joined_entry_ != joined_data_) {
      was_collision_ = true;
      Clear();
      return;
    }
  }
  if (entry.slang) slang_ = true;

  auto accept = [&](std::string_view form, std::size_t i) {
    data_.emplace_back(form);
    // The first form takes the labels of the matched key itself. Each later form is looked up by
    // its lower-case text and takes the labels of its own entry, recorded under that entry's first
    // form; a form with no entry yields no record.
    if (i == 0) {
      PushMeta(form, entry.labels);
      return;
    }
    const word::SchemaEntry* other = schema_.Entry(res::LowerLine(form, lower_));
    if (other != nullptr && !other->forms.empty()) PushMeta(other->forms[0], other->labels);
  };
  if (generic) {
    PrepareTags(entry.forms, placeholders);
    for (std::size_t i = 0; i < expanded_.size(); ++i) accept(expanded_[i], i);
  } else {
    for (std::size_t i = 0; i < entry.forms.size(); ++i) accept(entry.forms[i], i);
  }
}

void Comparator::PushMeta(std::string_view tag, std::span<const std::string_view> labels) {
  for (std::string_view label : labels) {
    for (std::string_view kind : MetaKinds(label)) {
      meta_data_.push_back(MetaRecord{std::string(tag), std::string(kind)});
    }
  }
}

void Comparator::PrepareTags(std::span<const std::string_view> forms,
                             const Placeholders& placeholders) {
  expanded_.clear();
  for (std::string_view item : forms) {
    // An "@N" item is replaced by all forms of the entry for slot N and adds nothing if the slot
    // number is invalid or the word has no entry. A "$N" item always stays and falls back to the
    // slot's own text: with "abc" in slot 1 and no entry for it, "@1" vanishes while "$1 x"
    // becomes "abc x".
    if (item.starts_with('@')) {
      int slot = SlotOf(item.substr(1));
      if (slot == 0) continue;
      if (const word::SchemaEntry* other = schema_.Entry(placeholders[slot - 1])) {
        for (std::string_view form : other->forms) expanded_.emplace_back(form);
      }
      continue;
    }
    // The reference stays valid because nothing is appended to `expanded_` until this item is
    // finished.
    std::string& out = expanded_.emplace_back(item);
    if (item.find('$') == std::string_view::npos) continue;
    char name[3] = {'$', '0', '\0'};
    for (int i = 1; i <= kPlaceholders; ++i) {
      // Slot names are a single digit, so "$12" reads as slot 1 followed by "2"; kPlaceholders may
      // not exceed 9 with this scheme.
      name[1] = static_cast<char>('0' + i);
      if (out.find(name) == std::string::npos) continue;
      const word::SchemaEntry* other = schema_.Entry(placeholders[i - 1]);
      std::string_view replacement = other == nullptr || other->forms.empty()
                                         ? std::string_view(placeholders[i - 1])
                                         : other->forms[0];
      util::ReplaceAll(&out, name, replacement);
    }
  }
}

}  // namespace lexora::miner
