#ifndef LEXORA_UTIL_FLAT_TABLE_H_
#define LEXORA_UTIL_FLAT_TABLE_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "util/pages.h"
#include "util/prefetch.h"

namespace lexora::util {

// The open-addressing hash table behind every flat store: linear probing
// over a power-of-two array of slots kept at most half full, so that a
// lookup usually reads one or two slots and a miss stops at the first empty
// one.
//
// The slot is the caller's type: it holds what a lookup compares (a key, or
// a few bits of the hash and the place of the key's bytes) and whatever
// else is read with it, and a slot equal to Slot{} is empty. The caller
// hashes and decides what matches; the table walks, places and grows. Large
// arrays are advised huge pages (util/pages.h).
//
// Thread safety: const member functions may run on any number of threads at
// once; a change needs the table to itself.
template <typename Slot>
class FlatTable {
 public:
  FlatTable() = default;
  // Room for `expected` entries before the first growth.
  explicit FlatTable(std::size_t expected) { Reset(SlotsFor(expected)); }

  // The slots for n entries: a power of two, at least 16, at least 2n.
  static std::size_t SlotsFor(std::size_t n) {
    return std::bit_ceil(std::max<std::size_t>(16, n * 2));
  }

  // Empties the table into `slots` slots (a power of two).
  void Reset(std::size_t slots) {
    std::vector<Slot> fresh;
    ReserveHuge(fresh, slots);
    fresh.resize(slots);
    slots_ = std::move(fresh);
    mask_ = slots - 1;
    size_ = 0;
  }

  static bool Empty(const Slot& slot) { return slot == Slot{}; }

  // Walks the slots from hash's own until match(slot) is true or a slot is
  // empty, and gives that slot (tell which with Empty). match sees used
  // slots only. The table must have slots.
  template <typename Match>
  const Slot& Walk(std::uint64_t hash, Match&& match) const {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (Empty(slot) || match(slot)) return slot;
    }
  }
  template <typename Match>
  Slot& Walk(std::uint64_t hash, Match&& match) {
    return const_cast<Slot&>(std::as_const(*this).Walk(hash, match));
  }

  // Fills the empty slot a Walk ended at, which Crowded said has room.
  void Fill(Slot& empty, const Slot& value) {
    empty = value;
    ++size_;
  }
  // Puts a value the table does not hold into the first empty slot from its
  // hash's own, without growing.
  void Place(std::uint64_t hash, const Slot& value) {
    Fill(Walk(hash, [](const Slot&) { return false; }), value);
  }
  // Whether one more entry would leave less than half the slots empty.
  bool Crowded() const { return (size_ + 1) * 2 > slots_.size(); }
  // Doubles the slots and places every entry again; hash_of(slot) gives the
  // hash of the entry a slot holds.
  template <typename HashOf>
  void Grow(HashOf&& hash_of) {
    std::vector<Slot> old = std::move(slots_);
    Reset(std::max<std::size_t>(16, old.size() * 2));
    for (const Slot& slot : old) {
      if (!Empty(slot)) Place(hash_of(slot), slot);
    }
  }

  // Asks for the slot a lookup of this hash reads first (a hint).
  void Prefetch(std::uint64_t hash) const { util::Prefetch(&slots_[hash & mask_]); }

  // Calls f(slot) for every used slot, in slot order.
  template <typename F>
  void ForEach(F&& f) const {
    for (const Slot& slot : slots_) {
      if (!Empty(slot)) f(slot);
    }
  }

  std::size_t size() const { return size_; }
  std::size_t slots() const { return slots_.size(); }
  std::size_t mask() const { return mask_; }
  std::size_t MemoryBytes() const { return slots_.capacity() * sizeof(Slot); }

 private:
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace lexora::util

#endif  // LEXORA_UTIL_FLAT_TABLE_H_
