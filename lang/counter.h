#ifndef LEXORA_LANG_COUNTER_H_
#define LEXORA_LANG_COUNTER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lexora::lang {

// A ranked counter: a map from string to an unsigned 64-bit count. Not
// thread-safe.
class Counter {
 public:
  Counter() = default;

  // Adds n to the key's count (an absent key counts as 0). n = 0 does nothing
  // and does not create the key.
  void Inc(std::string_view key, std::uint64_t n);
  // The keys whose count is at least `min`, sorted by count (high to low when
  // `descending`, low to high otherwise); equal counts by key in ascending
  // byte order either way.
  std::vector<std::string> Slice(std::uint64_t min, bool descending) const;
  // The highest count, 0 when empty.
  std::uint64_t Max() const;
  // The sum of all counts.
  std::uint64_t Sum() const;
  std::size_t size() const { return counts_.size(); }

 private:
  std::unordered_map<std::string, std::uint64_t> counts_;
};

}  // namespace lexora::lang

#endif  // LEXORA_LANG_COUNTER_H_
