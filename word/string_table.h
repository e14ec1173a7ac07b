#ifndef LEXORA_WORD_STRING_TABLE_H_
#define LEXORA_WORD_STRING_TABLE_H_

// Flat, read-mostly containers behind the lexical stores.
//
// StringTable interns strings: every distinct string is stored once, one after
// the other, in one arena; string n spans [offsets_[n], offsets_[n + 1]). A
// util::FlatTable holds a 32-bit word per slot, 0 for an empty one. Ids are dense, 0, 1, 2 ...
// in the order the strings were first added.
//
// Slot layout: with 2^b slots the table holds fewer than 2^(b-1) strings, so
// n + 1 fits in the low b bits; the 32 - b bits above them keep the same bits
// of the string's hash (its high half, independent of the low bits that pick
// the slot). A probe that meets another string's slot tells it apart by these
// bits alone in all but one case in 2^(32-b), without reading the offsets or
// the arena (two more cache misses each). The forms dictionary's 8 M slots
// leave 9 bits (1 false match in 512); a table of a thousand strings 21.
//
// ListIndex maps a string to an ordered list of strings without duplicates
// (first occurrence wins). Keys and values are interned in one StringTable; the
// lists are runs of value ids in one array, run n being
// [list_begin_[n], list_begin_[n + 1]). A string has an entry exactly when its
// list is not empty (a value that is never a key has an empty list).
//
// KeyFilter answers "certainly not in the set" for most strings that are not,
// without touching the table: a blocked Bloom filter, two bits of one 64-bit
// word per string, about 16 bits per string, placed by util::Hash; a table
// lookup follows only when the filter says "maybe".
//
// All three are built on one thread and then only read: const member functions
// may run on any number of threads at once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "util/flat_table.h"
#include "util/hash.h"

namespace lexora::word {

class StringTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // expected: the number of strings to make room for up front (the table
  // then never rehashes until it holds more); expected_bytes: their total
  // length. Both are hints: more may be added at the cost of growing.
  explicit StringTable(std::size_t expected = 0, std::size_t expected_bytes = 0);

  // The id of s, added when new. Returns kNone only when the arena would pass
  // 4 GiB (the string is then not stored).
  std::uint32_t Intern(std::string_view s) { return Intern(s, Hash(s)); }
  // The same with s's Hash worked out beforehand.
  std::uint32_t Intern(std::string_view s, std::uint64_t hash);

  // The id of s, or kNone.
  std::uint32_t Find(std::string_view s) const {
    if (s.size() > max_length_) return kNone;
    return Find(s, Hash(s));
  }
  // The same with s's Hash worked out beforehand (s no longer than max_length).
  std::uint32_t Find(std::string_view s, std::uint64_t hash) const {
    return Find(s, hash, [](std::uint32_t) {});
  }
  // The same, calling candidate(id) for every id whose slot's hash bits
  // match, before its bytes are compared: a caller that reads something of
  // the id next can start fetching it, so that miss overlaps the comparison's.
  template <typename OnCandidate>
  std::uint32_t Find(std::string_view s, std::uint64_t hash, OnCandidate candidate) const {
    const std::uint32_t tag = Tag(hash);
    const std::uint32_t slot = slots_.Walk(hash, [&](std::uint32_t used) {
      if ((used & tag_mask_) != tag) return false;
      candidate(IdOf(used));
      return util::Same(At(IdOf(used)), s);
    });
    return slot == 0 ? kNone : IdOf(slot);
  }

  // Asks the processor to fetch the slot where a string of this hash is
  // looked up first; a caller that knows its next few strings in advance
  // overlaps their cache misses.
  void Prefetch(std::uint64_t hash) const { slots_.Prefetch(hash); }

  // The hash the table uses.
  static std::uint64_t Hash(std::string_view s) { return util::Hash(s); }

  // The string with this id; valid while the table lives.
  std::string_view At(std::uint32_t id) const {
    return {arena_.data() + offsets_[id], offsets_[id + 1] - offsets_[id]};
  }

  std::size_t size() const { return offsets_.size() - 1; }

  // The length of the longest string held. Find answers a longer string
  // without hashing it, so lookups of hostile megabyte words stay cheap.
  std::size_t max_length() const { return max_length_; }

  // Bytes held, for measurements.
  std::size_t MemoryBytes() const;

  void ShrinkToFit();

 private:
  friend class ListIndex;  // its Find checks max_length_ before hashing

  std::uint32_t Tag(std::uint64_t hash) const {
    return static_cast<std::uint32_t>(hash >> 32) & tag_mask_;
  }
  std::uint32_t IdOf(std::uint32_t slot) const { return (slot & ~tag_mask_) - 1; }
  // Sizes the table to `slots` empty slots (a power of two).
  void Resize(std::size_t slots);
  void Grow();

  std::vector<char> arena_;
  std::vector<std::uint32_t> offsets_;
  util::FlatTable<std::uint32_t> slots_;
  std::uint32_t tag_mask_ = 0;  // the hash bits of a slot; the rest is id + 1
  std::size_t max_length_ = 0;
};

class KeyFilter {
 public:
  // An empty filter: MayContain is false for every string.
  KeyFilter() : words_(1, 0), mask_(0) {}
  // Room for `expected` strings; more may be added at a higher false-positive rate.
  explicit KeyFilter(std::size_t expected);

  void Add(std::string_view s) {
    const std::uint64_t h = Hash(s);
    words_[(h >> 40) & mask_] |= Bits(h);
  }
  // False: s was never added. True: s may have been added.
  bool MayContain(std::string_view s) const {
    const std::uint64_t h = Hash(s);
    const std::uint64_t bits = Bits(h);
    return (words_[(h >> 40) & mask_] & bits) == bits;
  }
  // Asks for the memory MayContain(s) reads (a hint).
  void Prefetch(std::string_view s) const { util::Prefetch(&words_[(Hash(s) >> 40) & mask_]); }

  std::size_t MemoryBytes() const { return words_.capacity() * sizeof(std::uint64_t); }

 private:
  static std::uint64_t Bits(std::uint64_t h) {
    return (std::uint64_t{1} << (h & 63)) | (std::uint64_t{1} << ((h >> 6) & 63));
  }
  static std::uint64_t Hash(std::string_view s) { return util::Hash(s); }

  std::vector<std::uint64_t> words_;
  std::size_t mask_;
};

class ListIndex {
 public:
  // The values of one key, in order; views valid while the index lives.
  class Values {
   public:
    Values() = default;
    Values(const StringTable* strings, std::span<const std::uint32_t> ids)
        : strings_(strings), ids_(ids) {}
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    std::string_view operator[](std::size_t i) const { return strings_->At(ids_[i]); }

   private:
    const StringTable* strings_ = nullptr;
    std::span<const std::uint32_t> ids_;
  };

  // Collects (key, value) pairs in order, then builds the index. The
  // expected numbers of distinct strings, of their bytes and of pairs are
  // hints that spare the builder growing its storage.
  class Builder {
   public:
    explicit Builder(std::size_t expected_strings = 0, std::size_t expected_bytes = 0,
                     std::size_t expected_pairs = 0);
    void Add(std::string_view key, std::string_view value);
    // Add(key, value) for each key in order, value looked up once.
    void AddKeys(std::span<const std::string_view> keys, std::string_view value);
    ListIndex Finish() &&;

   private:
    StringTable strings_;
    std::vector<std::uint64_t> pairs_;   // key id << 32 | value id
    std::vector<std::uint64_t> hashes_;  // scratch of AddKeys
  };

  ListIndex() = default;

  // The entry of key; empty when there is none.
  Values Find(std::string_view key) const;

  std::size_t keys() const { return keys_; }
  std::size_t MemoryBytes() const;

 private:
  StringTable strings_;
  std::vector<std::uint32_t> list_begin_{0};
  std::vector<std::uint32_t> values_;
  std::size_t keys_ = 0;
};

}  // namespace lexora::word

#endif  // LEXORA_WORD_STRING_TABLE_H_
