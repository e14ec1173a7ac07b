/*
 * Finds or creates a code's count by walking the hash table to either its slot or an empty one;
 * code 0 bypasses the table.
 */
#include "lang/code_map.h"

namespace lexora::lang {

CodeMap::CodeMap(std::size_t capacity) : slots_(capacity) {}

std::uint64_t CodeMap::Count(std::uint64_t code) const {
  if (code == 0) return zero_count_;
  return slots_.Walk(Hash(code), [code](const Entry& e) { return e.code == code; }).count;
}

bool CodeMap::Contains(std::uint64_t code) const {
  if (code == 0) return has_zero_;
  return slots_.Walk(Hash(code), [code](const Entry& e) { return e.code == code; }).code != 0;
}

std::uint64_t& CodeMap::Slot(std::uint64_t code) {
  if (code == 0) {
    has_zero_ = true;
    return zero_count_;
  }
  Entry* at = &slots_.Walk(Hash(code), [code](const Entry& e) { return e.code == code; });
  if (at->code == 0) {
    if (slots_.Crowded()) {
      slots_.Grow([](const Entry& e) { return Hash(e.code); });
      // Growing leaves the old slot pointer stale, so walk again; the code is known to be absent,
      // so matching nothing ends at an empty slot.
      at = &slots_.Walk(Hash(code), [](const Entry&) { return false; });
    }
    slots_.Fill(*at, {code, 0});
  }
  return at->count;
}

}  // namespace lexora::lang
