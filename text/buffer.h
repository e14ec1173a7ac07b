#ifndef LEXORA_TEXT_BUFFER_H_
#define LEXORA_TEXT_BUFFER_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/bytes.h"

namespace lexora::text {

// The word window: a fixed-capacity ring of strings used as a sliding window
// over a token stream (the tokenizer's queue of 5, the fetcher's window of 10,
// the token state's window of 5). It never grows: when it is full, Push drops
// the oldest element. Positions count from the oldest element (0) to the
// newest (Len() - 1).
//
// Storage: `size` slots allocated at construction. Push copies the string
// into its slot, reusing the slot's storage, so once every slot has held a
// string of a given length Push allocates nothing. Slots are never
// cleared: a slot that no longer holds a live element keeps its old text until
// a later Push overwrites it.
//
// Lifetime: a view returned by Get stays valid, and unchanged, until the next
// Push that writes into the same slot (or the window is destroyed); Shift does
// not invalidate it. Strings returned by JoinFirst and Join are the caller's.
//
// Thread safety: none; a window belongs to one user at a time.
class Buffer {
 public:
  // `size` is the capacity and must be positive (the system uses 5 and 10).
  explicit Buffer(int size);

  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  Buffer(Buffer&&) = default;
  Buffer& operator=(Buffer&&) = default;

  // Appends `s` as the newest element; when the window is full the oldest one
  // is overwritten and lost, silently.
  void Push(std::string_view s) {
    records_[Slot(used_)].Store(s);
    if (used_ < size_) {
      ++used_;
    } else {
      first_ = first_ + 1 == size_ ? 0 : first_ + 1;
    }
  }

  // The element at position i. The caller passes 0 <= i < Len(); for any
  // other position the result is some slot's text (unspecified, but safe).
  std::string_view Get(int i) const { return records_[Slot(i)].View(); }

  // Drops the n oldest elements; n >= Len() empties the window and the next
  // Push then lands in slot 0. n <= 0 changes nothing.
  void Shift(int n) {
    if (n <= 0) return;
    if (n >= used_) {
      first_ = 0;
      used_ = 0;
      return;
    }
    first_ = Slot(n);
    used_ -= n;
  }

  bool Empty() const { return used_ == 0; }
  bool Full() const { return used_ == size_; }
  int Len() const { return used_; }

  // Joins the n oldest elements, oldest first, with `sep` between neighbours.
  // n larger than Len() is taken as Len(); n <= 0 or an empty window gives
  // "". Allocates only the result.
  std::string JoinFirst(int n, std::string_view sep) const;
  // The same into caller-owned scratch (`out` is overwritten), for callers
  // that probe many joins and want no allocation once `out` has grown.
  void JoinFirst(int n, std::string_view sep, std::string* out) const;
  // Joins every element: JoinFirst(Len(), sep).
  std::string Join(std::string_view sep) const { return JoinFirst(used_, sep); }

 private:
  // Slot of position i. Positions 0 to size-1 need one subtraction (no
  // division on the hot path); any other i still lands inside the ring.
  std::size_t Slot(int i) const {
    auto size = static_cast<unsigned>(size_);
    auto at = static_cast<unsigned>(first_) + static_cast<unsigned>(i);
    if (static_cast<unsigned>(i) < size) return at >= size ? at - size : at;
    return at % size;
  }

  // One slot: bytes that grow to the longest string stored, never shrink.
  class Record {
   public:
    std::string_view View() const { return {data_.get(), size_}; }
    void Store(std::string_view s) {
      if (s.size() > cap_) Grow(s.size());
      util::CopyShort(data_.get(), s.data(), s.size());  // s may be this slot's own text
      size_ = s.size();
    }

   private:
    void Grow(std::size_t need);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
  };

  std::vector<Record> records_;
  int used_ = 0;
  int size_;
  int first_ = 0;
};

}  // namespace lexora::text

#endif  // LEXORA_TEXT_BUFFER_H_
