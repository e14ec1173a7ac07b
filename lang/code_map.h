#ifndef LEXORA_LANG_CODE_MAP_H_
#define LEXORA_LANG_CODE_MAP_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lexora::lang {

// A map from a 64-bit code to a 64-bit count: open addressing with linear
// probing over one flat array of (code, count) slots, at most half full, so a
// lookup touches one or two cache lines. Memory grows with the number of
// distinct codes, never with the length of the text. Code 0, which the coding
// never yields, is kept outside the array so that 0 can mark an empty slot.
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
  std::size_t size() const { return size_ + (has_zero_ ? 1 : 0); }
  bool empty() const { return size() == 0; }
  // Bytes held by the table (for memory figures).
  std::size_t MemoryBytes() const { return (mask_ + 1) * sizeof(Entry); }

  // Calls fn(code, count) for every present code, in no particular order.
  template <class Fn>
  void ForEach(Fn&& fn) const {
    if (has_zero_) fn(std::uint64_t{0}, zero_count_);
    for (std::size_t i = 0; i <= mask_; ++i) {
      if (slots_[i].code != 0) fn(slots_[i].code, slots_[i].count);
    }
  }

 private:
  struct Entry {
    std::uint64_t code;
    std::uint64_t count;
  };
  static std::size_t Hash(std::uint64_t code) {
    // Fibonacci hashing: the high bits of the product mix every input bit.
    return static_cast<std::size_t>((code * 0x9E3779B97F4A7C15ull) >> 32);
  }
  std::uint64_t& Slot(std::uint64_t code) {
    if (code == 0) {
      has_zero_ = true;
      return zero_count_;
    }
    for (std::size_t i = Hash(code) & mask_;; i = (i + 1) & mask_) {
      Entry& e = slots_[i];
      if (e.code == code) return e.count;
      if (e.code == 0) {
        if ((size_ + 1) * 2 > mask_ + 1) {
          Grow();
          return Slot(code);
        }
        e.code = code;
        ++size_;
        return e.count;
      }
    }
  }
  void Grow();

  std::unique_ptr<Entry[]> slots_;
  std::size_t mask_ = 0;  // slot count - 1; the slot count is a power of two
  std::size_t size_ = 0;  // nonzero codes present
  bool has_zero_ = false;
  std::uint64_t zero_count_ = 0;
};

}  // namespace lexora::lang

#endif  // LEXORA_LANG_CODE_MAP_H_
