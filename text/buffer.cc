/*
 * Implements the out-of-line parts of a ring of reusable strings: enlarging one slot's storage and
 * joining the oldest elements.
 */
#include "text/buffer.h"

#include <cassert>

namespace lexora::text {

Buffer::Buffer(int size) : records_(size > 0 ? static_cast<std::size_t>(size) : 1), size_(size) {
  assert(size > 0);
  if (size_ <= 0) size_ = 1;
}

void Buffer::Record::Grow(std::size_t need) {
  // Doubles from at least 32: a first string of 100 bytes gets 128.
  std::size_t cap = cap_ < 32 ? 32 : cap_;
  while (cap < need) cap *= 2;
  data_.reset(new char[cap]);  // the old text is overwritten at once
  cap_ = cap;
}

void Buffer::JoinFirst(int n, std::string_view sep, std::string* out) const {
  out->clear();
  if (n <= 0 || used_ <= 0) return;
  if (n > used_) n = used_;
  // n is at least 1 here; three 4-byte elements with a 1-byte separator reserve 14.
  std::size_t total = sep.size() * static_cast<std::size_t>(n - 1);
  for (int i = 0; i < n; ++i) total += Get(i).size();
  out->reserve(total);
  for (int i = 0; i < n; ++i) {
    if (i > 0) out->append(sep);
    out->append(Get(i));
  }
}

std::string Buffer::JoinFirst(int n, std::string_view sep) const {
  std::string out;
  JoinFirst(n, sep, &out);
  return out;
}

}  // namespace lexora::text
