#include "word/string_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "util/pages.h"

namespace lexora::word {
namespace {

// n zeros, in storage advised for huge pages when it is large.
std::vector<std::uint32_t> Filled(std::size_t n) {
  std::vector<std::uint32_t> v;
  util::ReserveHuge(v, n);
  v.resize(n, 0);
  return v;
}

}  // namespace

StringTable::StringTable(std::size_t expected, std::size_t expected_bytes) {
  util::ReserveHuge(arena_, expected_bytes);
  util::ReserveHuge(offsets_, expected + 1);
  offsets_.push_back(0);
  Resize(std::bit_ceil(std::max<std::size_t>(16, expected * 2)));
}

void StringTable::Resize(std::size_t slots) {
  slots_.Reset(slots);
  // Ids below slots / 2 take the low log2(slots) bits; a table of 2^32 slots
  // or more keeps no hash bits.
  const std::size_t mask = slots_.mask();
  tag_mask_ = mask >= std::numeric_limits<std::uint32_t>::max()
                  ? 0
                  : ~static_cast<std::uint32_t>(mask);
}

std::uint32_t StringTable::Intern(std::string_view s, std::uint64_t hash) {
  const std::uint32_t tag = Tag(hash);
  std::uint32_t& slot = slots_.Walk(hash, [&](std::uint32_t used) {
    return (used & tag_mask_) == tag && util::Same(At(IdOf(used)), s);
  });
  if (slot != 0) return IdOf(slot);
  constexpr std::size_t kMaxArena = std::numeric_limits<std::uint32_t>::max();
  if (arena_.size() + s.size() > kMaxArena || size() + 2 >= kMaxArena) return kNone;
  const auto id = static_cast<std::uint32_t>(size());
  arena_.insert(arena_.end(), s.begin(), s.end());
  offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
  max_length_ = std::max(max_length_, s.size());
  if (slots_.Crowded()) {
    Grow();
  } else {
    slots_.Fill(slot, (id + 1) | tag);
  }
  return id;
}

// Every string goes into a table twice the size, in id order (the arena is
// read front to back); the slots take the new width of the hash bits.
void StringTable::Grow() {
  Resize(slots_.slots() * 2);
  const auto n = static_cast<std::uint32_t>(size());
  for (std::uint32_t id = 0; id < n; ++id) {
    const std::uint64_t hash = Hash(At(id));
    slots_.Place(hash, (id + 1) | Tag(hash));
  }
}

void StringTable::ShrinkToFit() {
  arena_.shrink_to_fit();
  offsets_.shrink_to_fit();
}

std::size_t StringTable::MemoryBytes() const {
  return arena_.capacity() + offsets_.capacity() * sizeof(std::uint32_t) + slots_.MemoryBytes();
}

KeyFilter::KeyFilter(std::size_t expected) {
  // 16 bits, a quarter of a word, per string.
  const std::size_t words = std::bit_ceil(std::max<std::size_t>(8, expected / 4 + 1));
  words_.assign(words, 0);
  mask_ = words - 1;
}

ListIndex::Builder::Builder(std::size_t expected_strings, std::size_t expected_bytes,
                            std::size_t expected_pairs)
    : strings_(expected_strings, expected_bytes) {
  util::ReserveHuge(pairs_, expected_pairs);
}

void ListIndex::Builder::Add(std::string_view key, std::string_view value) {
  const std::uint32_t k = strings_.Intern(key);
  const std::uint32_t v = strings_.Intern(value);
  if (k == StringTable::kNone || v == StringTable::kNone) return;
  pairs_.push_back(std::uint64_t{k} << 32 | v);
}

// The keys' slots are fetched a few strings ahead of their lookups: a large
// table (the forms dictionary's) misses the cache on nearly every first probe,
// and this way several misses are under way at once instead of one by one.
void ListIndex::Builder::AddKeys(std::span<const std::string_view> keys,
                                 std::string_view value) {
  constexpr std::size_t kAhead = 8;
  const std::size_t n = keys.size();
  hashes_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    hashes_[i] = StringTable::Hash(keys[i]);
    if (i < kAhead) strings_.Prefetch(hashes_[i]);
  }
  // The value is interned first: for the usual group whose first key is the
  // value itself, ids come out in the same order as from Add one by one.
  const bool value_first = n > 0 && keys[0].data() == value.data() && keys[0] == value;
  const std::uint32_t v = strings_.Intern(value, value_first ? hashes_[0] : StringTable::Hash(value));
  if (v == StringTable::kNone) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) strings_.Prefetch(hashes_[i + kAhead]);
    const std::uint32_t k = i == 0 && value_first ? v : strings_.Intern(keys[i], hashes_[i]);
    if (k == StringTable::kNone) continue;
    pairs_.push_back(std::uint64_t{k} << 32 | v);
  }
}

// The pairs are placed by a stable counting sort on the key id, so each list
// keeps the order of Add; repeats are then dropped by compacting each run in
// place. Fresh memory is kept to three arrays (faults and zeroing are much of
// the cost of a large build): the run starts serve as the placing cursors and
// then become the list starts; the values sorted into place stay the index's
// values.
ListIndex ListIndex::Builder::Finish() && {
  ListIndex index;
  const std::size_t n = strings_.size();
  std::vector<std::uint32_t> begin = Filled(n + 1);
  for (std::uint64_t p : pairs_) ++begin[(p >> 32) + 1];
  for (std::size_t i = 0; i < n; ++i) begin[i + 1] += begin[i];
  std::vector<std::uint32_t> sorted = Filled(pairs_.size());
  // Afterwards begin[k] is where run k ends (and run k + 1 starts).
  for (std::uint64_t p : pairs_) sorted[begin[p >> 32]++] = static_cast<std::uint32_t>(p);
  pairs_.clear();
  pairs_.shrink_to_fit();

  // A short run is checked against its own kept values; a long one against a
  // per-string stamp (the key id + 1 of the last long run that took the
  // value), made when the first long run comes.
  constexpr std::uint32_t kShortRun = 8;
  std::vector<std::uint32_t> stamp;
  std::uint32_t run = 0;  // where run k starts
  std::size_t out = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t end = begin[k];
    const auto first = static_cast<std::uint32_t>(out);
    begin[k] = first;
    if (end - run <= kShortRun) {
      for (std::uint32_t j = run; j < end; ++j) {
        const std::uint32_t v = sorted[j];
        if (std::find(sorted.begin() + first, sorted.begin() + static_cast<std::ptrdiff_t>(out),
                      v) == sorted.begin() + static_cast<std::ptrdiff_t>(out)) {
          sorted[out++] = v;  // out <= j: compacting in place
        }
      }
    } else {
      if (stamp.empty()) stamp = Filled(n);
      const auto mark = static_cast<std::uint32_t>(k + 1);
      for (std::uint32_t j = run; j < end; ++j) {
        const std::uint32_t v = sorted[j];
        if (stamp[v] == mark) continue;
        stamp[v] = mark;
        sorted[out++] = v;
      }
    }
    if (out > first) ++index.keys_;
    run = end;
  }
  begin[n] = static_cast<std::uint32_t>(out);
  index.list_begin_ = std::move(begin);
  // Repeats are few: the values stay where they are rather than being copied
  // for the sake of a small tail. Neither is the arena trimmed: room reserved
  // for it and never written holds no memory.
  if (out < sorted.size() / 2) {
    sorted.resize(out);
    sorted.shrink_to_fit();
  } else {
    sorted.resize(out);
  }
  index.values_ = std::move(sorted);
  index.strings_ = std::move(strings_);
  return index;
}

// The key's list start is fetched as soon as a slot names a candidate: in a
// large index that miss then overlaps the misses of reading the candidate's
// offsets and bytes instead of following them.
ListIndex::Values ListIndex::Find(std::string_view key) const {
  if (key.size() > strings_.max_length_) return {};
  const std::uint32_t id = strings_.Find(key, StringTable::Hash(key), [this](std::uint32_t c) {
    util::Prefetch(&list_begin_[c]);
  });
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
