#include "word/string_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>

namespace lexora::word {

StringTable::StringTable(std::size_t expected, std::size_t expected_bytes) {
  arena_.reserve(expected_bytes);
  offsets_.reserve(expected + 1);
  offsets_.push_back(0);
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, expected * 2));
  slots_.assign(slots, 0);
  mask_ = slots - 1;
}

std::size_t StringTable::Hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

std::uint32_t StringTable::Find(std::string_view s) const {
  if (s.size() > max_length_) return kNone;
  for (std::size_t i = Hash(s) & mask_;; i = (i + 1) & mask_) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) return kNone;
    if (At(slot - 1) == s) return slot - 1;
  }
}

std::uint32_t StringTable::Intern(std::string_view s) {
  std::size_t i = Hash(s) & mask_;
  for (;; i = (i + 1) & mask_) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) break;
    if (At(slot - 1) == s) return slot - 1;
  }
  constexpr std::size_t kMaxArena = std::numeric_limits<std::uint32_t>::max();
  if (arena_.size() + s.size() > kMaxArena || size() + 2 >= kMaxArena) return kNone;
  const auto id = static_cast<std::uint32_t>(size());
  arena_.insert(arena_.end(), s.begin(), s.end());
  offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
  slots_[i] = id + 1;
  max_length_ = std::max(max_length_, s.size());
  if (size() * 2 > slots_.size()) Grow();
  return id;
}

void StringTable::Grow() {
  std::vector<std::uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.size() * 2, 0);
  mask_ = slots_.size() - 1;
  for (std::uint32_t slot : old) {
    if (slot == 0) continue;
    std::size_t i = Hash(At(slot - 1)) & mask_;
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = slot;
  }
}

void StringTable::ShrinkToFit() {
  arena_.shrink_to_fit();
  offsets_.shrink_to_fit();
}

std::size_t StringTable::MemoryBytes() const {
  return arena_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) +
         slots_.capacity() * sizeof(std::uint32_t);
}

KeyFilter::KeyFilter(std::size_t expected) {
  // 16 bits, a quarter of a word, per string.
  const std::size_t words = std::bit_ceil(std::max<std::size_t>(8, expected / 4 + 1));
  words_.assign(words, 0);
  mask_ = words - 1;
}

void ListIndex::Builder::Add(std::string_view key, std::string_view value) {
  const std::uint32_t k = strings_.Intern(key);
  const std::uint32_t v = strings_.Intern(value);
  if (k == StringTable::kNone || v == StringTable::kNone) return;
  pairs_.push_back(std::uint64_t{k} << 32 | v);
}

void ListIndex::Builder::AddKeys(std::span<const std::string_view> keys,
                                 std::string_view value) {
  // The value is interned first: for the usual group whose first key is the
  // value itself, ids come out in the same order as from Add one by one.
  const std::uint32_t v = strings_.Intern(value);
  if (v == StringTable::kNone) return;
  for (std::string_view key : keys) {
    const std::uint32_t k = strings_.Intern(key);
    if (k == StringTable::kNone) continue;
    pairs_.push_back(std::uint64_t{k} << 32 | v);
  }
}

// The pairs are placed by a stable counting sort on the key id, so each list
// keeps the order of Add; a per-string stamp (the key id + 1 of the last list
// that took the value) drops repeats in one pass.
ListIndex ListIndex::Builder::Finish() && {
  ListIndex index;
  const std::size_t n = strings_.size();
  std::vector<std::uint32_t> begin(n + 1, 0);
  for (std::uint64_t p : pairs_) ++begin[(p >> 32) + 1];
  for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
  std::vector<std::uint32_t> sorted(pairs_.size());
  {
    std::vector<std::uint32_t> fill(begin.begin(), begin.end() - 1);
    for (std::uint64_t p : pairs_) sorted[fill[p >> 32]++] = static_cast<std::uint32_t>(p);
  }
  pairs_.clear();
  pairs_.shrink_to_fit();

  std::vector<std::uint32_t> stamp(n, 0);
  index.list_begin_.assign(n + 1, 0);
  std::size_t out = 0;
  for (std::size_t k = 0; k < n; ++k) {
    index.list_begin_[k] = static_cast<std::uint32_t>(out);
    const auto mark = static_cast<std::uint32_t>(k + 1);
    for (std::uint32_t j = begin[k]; j < begin[k + 1]; ++j) {
      const std::uint32_t v = sorted[j];
      if (stamp[v] == mark) continue;
      stamp[v] = mark;
      sorted[out++] = v;  // out <= j: compacting in place
    }
    if (out > index.list_begin_[k]) ++index.keys_;
  }
  index.list_begin_[n] = static_cast<std::uint32_t>(out);
  sorted.resize(out);
  sorted.shrink_to_fit();
  index.values_ = std::move(sorted);
  strings_.ShrinkToFit();
  index.strings_ = std::move(strings_);
  return index;
}

ListIndex::Values ListIndex::Find(std::string_view key) const {
  const std::uint32_t id = strings_.Find(key);
  if (id == StringTable::kNone) return {};
  const std::uint32_t b = list_begin_[id];
  const std::uint32_t e = list_begin_[id + 1];
  return {&strings_, std::span<const std::uint32_t>(values_).subspan(b, e - b)};
}

std::size_t ListIndex::MemoryBytes() const {
  return strings_.MemoryBytes() + list_begin_.capacity() * sizeof(std::uint32_t) +
         values_.capacity() * sizeof(std::uint32_t);
}

}  // namespace lexora::word
