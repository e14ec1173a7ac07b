/*
 * Tallies strings in a hash map and ranks them on demand, sorting afresh for each slice since the
 * map has no order of its own.
 */
#include "lang/counter.h"

#include <algorithm>
#include <utility>

namespace lexora::lang {

void Counter::Inc(std::string_view key, std::uint64_t n) {
  if (n == 0) return;
  auto it = counts_.find(std::string(key));
  if (it == counts_.end()) {
    counts_.emplace(std::string(key), n);
  } else {
    it->second += n;
  }
}

std::vector<std::string> Counter::Slice(std::uint64_t min, bool descending) const {
  // Pointers spare copying keys during the sort; they stay valid because nothing changes the map
  // meanwhile.
  std::vector<std::pair<std::uint64_t, const std::string*>> rows;
  for (const auto& [key, count] : counts_) {
    if (count >= min) rows.emplace_back(count, &key);
  }
  std::sort(rows.begin(), rows.end(), [descending](const auto& a, const auto& b) {
    if (a.first != b.first) return descending ? a.first > b.first : a.first < b.first;
    // Keys are unique, so this tie-break makes the result independent of hash order: b=2, a=2, c=5
    // descending gives c, a, b.
    return *a.second < *b.second;  // std::string compares bytes as unsigned char
  });
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (const auto& row : rows) keys.push_back(*row.second);
  return keys;
}

std::uint64_t Counter::Max() const {
  std::uint64_t max = 0;
  for (const auto& entry : counts_) max = std::max(max, entry.second);
  return max;
}

std::uint64_t Counter::Sum() const {
  std::uint64_t sum = 0;
  for (const auto& entry : counts_) sum += entry.second;
  return sum;
}

}  // namespace lexora::lang
