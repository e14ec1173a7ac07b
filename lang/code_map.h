#ifndef LEXORA_LANG_CODE_MAP_H_
#define LEXORA_LANG_CODE_MAP_H_

#include <cstddef>
#include <cstdint>

#include "util/flat_table.h"

namespace lexora::lang {

// A map from a 64-bit code to a 64-bit count: a util::FlatTable of (code,
// count) slots, so a lookup touches one or two cache lines. Memory grows with
// the number of distinct codes, never with the length of the text. Code 0,
// which the coding never yields, is kept outside the table so that 0 can mark
// an empty slot.
// Not thread-safe; one writer at a time.
class CodeMap {
 public:
  // `capacity` is a hint: the number of codes the map should hold without
  // growing.
  explicit CodeMap(std::size_t capacity = 1024);
  CodeMap(CodeMap&&) noexcept = default;
  CodeMap& operator=(CodeMap&&) noexcept = default;

  // Adds n to the count of `code` (an absent code counts as 0); the code is
  // then present even when n is 0.
  void Add(std::uint64_t code, std::uint64_t n = 1) { Slot(code) += n; }
  // Sets the count of `code`, making it present.
  void Set(std::uint64_t code, std::uint64_t n) { Slot(code) = n; }
  // The count of `code`, 0 when absent.
  std::uint64_t Count(std::uint64_t code) const;
  bool Contains(std::uint64_t code) const;
  // The number of distinct codes present.
  std::size_t size() const { return slots_.size() + (has_zero_ ? 1 : 0); }
  bool empty() const { return size() == 0; }
  // Bytes held by the table (for memory figures).
  std::size_t MemoryBytes() const { return slots_.MemoryBytes(); }

  // Calls fn(code, count) for every present code, in no particular order.
  template <class Fn>
  void ForEach(Fn&& fn) const {
    if (has_zero_) fn(std::uint64_t{0}, zero_count_);
    slots_.ForEach([&](const Entry& e) { fn(e.code, e.count); });
  }

 private:
  struct Entry {
    std::uint64_t code = 0;
    std::uint64_t count = 0;
    bool operator==(const Entry&) const = default;
  };
  static std::uint64_t Hash(std::uint64_t code) {
    // Fibonacci hashing: the high bits of the product mix every input bit.
    return (code * 0x9E3779B97F4A7C15ull) >> 32;
  }
  std::uint64_t& Slot(std::uint64_t code);

  util::FlatTable<Entry> slots_;
  bool has_zero_ = false;
  std::uint64_t zero_count_ = 0;
};

}  // namespace lexora::lang

#endif  // LEXORA_LANG_CODE_MAP_H_
