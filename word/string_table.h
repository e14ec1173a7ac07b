#ifndef LEXORA_WORD_STRING_TABLE_H_
#define LEXORA_WORD_STRING_TABLE_H_

// Flat, read-mostly containers behind the lexical stores.
//
// StringTable interns strings: every distinct string is stored once, one after
// the other, in one arena; string n spans [offsets_[n], offsets_[n + 1]). An
// open-addressing table (linear probing, power-of-two size, at most half full)
// holds a 32-bit word per slot, 0 for an empty one. Ids are dense, 0, 1, 2 ...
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
// word per string, about 16 bits per string. Its hash reads at most the first
// and the last 8 bytes and the length, so it costs a few instructions for any
// string; a table lookup follows only when the filter says "maybe".
//
// All three are built on one thread and then only read: const member functions
// may run on any number of threads at once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "word/prefetch.h"

namespace lexora::word {

namespace internal {

__extension__ using Uint128 = unsigned __int128;

// The product of a and b folded to 64 bits: every input bit reaches most
// output bits.
inline std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
  const Uint128 r = static_cast<Uint128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline std::uint64_t Load64(const char* p) {
  std::uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}

inline std::uint64_t Load32(const char* p) {
  std::uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}

// Whether the n bytes at a and b are the same. Inline for the short strings
// of the lookups (words of a few letters, two bytes each): up to 32 bytes are
// compared as two or four possibly overlapping words, with no call into the
// library.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n > 16) {
    if (n > 32) return __builtin_memcmp(a, b, n) == 0;
    return ((Load64(a) ^ Load64(b)) | (Load64(a + 8) ^ Load64(b + 8)) |
            (Load64(a + n - 16) ^ Load64(b + n - 16)) | (Load64(a + n - 8) ^ Load64(b + n - 8))) ==
           0;
  }
  if (n >= 8) return ((Load64(a) ^ Load64(b)) | (Load64(a + n - 8) ^ Load64(b + n - 8))) == 0;
  if (n >= 4) return ((Load32(a) ^ Load32(b)) | (Load32(a + n - 4) ^ Load32(b + n - 4))) == 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

inline bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

}  // namespace internal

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
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const std::uint32_t slot = slots_[i];
      if (slot == 0) return kNone;
      if ((slot & tag_mask_) != tag) continue;
      const std::uint32_t id = (slot & ~tag_mask_) - 1;
      candidate(id);
      if (internal::Same(At(id), s)) return id;
    }
  }

  // Asks the processor to fetch the slot where a string of this hash is
  // looked up first; a caller that knows its next few strings in advance
  // overlaps their cache misses.
  void Prefetch(std::uint64_t hash) const { word::Prefetch(&slots_[hash & mask_]); }

  // The hash the table uses: 64 bits, well mixed in the low and the high
  // half, a few multiplications for a word of any usual length.
  static std::uint64_t Hash(std::string_view s);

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
  // Sizes the table to `slots` empty slots (a power of two).
  void Resize(std::size_t slots);
  void Grow();

  std::vector<char> arena_;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
  std::uint32_t tag_mask_ = 0;  // the hash bits of a slot; the rest is id + 1
  std::size_t max_length_ = 0;
};

// Strings of up to 16 bytes (most words) are read as two possibly
// overlapping 8-byte (or 4-byte) words, longer ones 16 bytes a step with the
// last 16 read the same way; the length goes into the seed, so strings that
// read the same words but differ in length hash apart.
inline std::uint64_t StringTable::Hash(std::string_view s) {
  using internal::Fold;
  using internal::Load32;
  using internal::Load64;
  constexpr std::uint64_t k0 = 0xA0761D6478BD642Fu, k1 = 0xE7037ED1A0B428DBu,
                          k2 = 0x8EBC6AF09C88C6E3u;
  const char* p = s.data();
  const std::size_t n = s.size();
  std::uint64_t seed = k0 ^ (n * k2);
  std::uint64_t a = 0, b = 0;
  if (n <= 16) {
    if (n >= 8) {
      a = Load64(p);
      b = Load64(p + n - 8);
    } else if (n >= 4) {
      a = Load32(p);
      b = Load32(p + n - 4);
    } else if (n > 0) {
      a = std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
          std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
          static_cast<unsigned char>(p[n - 1]);
    }
  } else {
    std::size_t left = n;
    for (; left > 16; left -= 16, p += 16) {
      seed = Fold(Load64(p) ^ k1, Load64(p + 8) ^ seed);
    }
    a = Load64(p + left - 16);
    b = Load64(p + left - 8);
  }
  return Fold(k1 ^ n, Fold(a ^ k1, b ^ seed));
}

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
  void Prefetch(std::string_view s) const { word::Prefetch(&words_[(Hash(s) >> 40) & mask_]); }

  std::size_t MemoryBytes() const { return words_.capacity() * sizeof(std::uint64_t); }

 private:
  static std::uint64_t Bits(std::uint64_t h) {
    return (std::uint64_t{1} << (h & 63)) | (std::uint64_t{1} << ((h >> 6) & 63));
  }
  static std::uint64_t Hash(std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    std::uint64_t a = 0, b = 0;
    if (n >= 8) {
      a = internal::Load64(p);
      b = internal::Load64(p + n - 8);
    } else if (n >= 4) {
      a = internal::Load32(p);
      b = internal::Load32(p + n - 4);
    } else if (n > 0) {
      a = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
          static_cast<unsigned char>(p[n - 1]) << 16;
    }
    std::uint64_t h = (a ^ (n * 0x9E3779B97F4A7C15u)) * 0xBF58476D1CE4E5B9u;
    h ^= (b + (h >> 31)) * 0x94D049BB133111EBu;
    h ^= h >> 29;
    h *= 0xD6E8FEB86659FD93u;
    return h ^ (h >> 32);
  }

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
