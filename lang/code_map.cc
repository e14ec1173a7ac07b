#include "lang/code_map.h"

#include <utility>

namespace lexora::lang {
namespace {

std::size_t SlotsFor(std::size_t capacity) {
  std::size_t n = 16;
  while (n < capacity * 2) n *= 2;
  return n;
}

}  // namespace

CodeMap::CodeMap(std::size_t capacity) {
  std::size_t n = SlotsFor(capacity);
  slots_ = std::make_unique<Entry[]>(n);  // value-initialised: all empty
  mask_ = n - 1;
}

std::uint64_t CodeMap::Count(std::uint64_t code) const {
  if (code == 0) return zero_count_;
  for (std::size_t i = Hash(code) & mask_;; i = (i + 1) & mask_) {
    const Entry& e = slots_[i];
    if (e.code == code) return e.count;
    if (e.code == 0) return 0;
  }
}

bool CodeMap::Contains(std::uint64_t code) const {
  if (code == 0) return has_zero_;
  for (std::size_t i = Hash(code) & mask_;; i = (i + 1) & mask_) {
    const Entry& e = slots_[i];
    if (e.code == code) return true;
    if (e.code == 0) return false;
  }
}

void CodeMap::Grow() {
  std::size_t n = (mask_ + 1) * 2;
  auto old = std::exchange(slots_, std::make_unique<Entry[]>(n));
  std::size_t old_slots = mask_ + 1;
  mask_ = n - 1;
  for (std::size_t j = 0; j < old_slots; ++j) {
    if (old[j].code == 0) continue;
    std::size_t i = Hash(old[j].code) & mask_;
    while (slots_[i].code != 0) i = (i + 1) & mask_;
    slots_[i] = old[j];
  }
}

}  // namespace lexora::lang
