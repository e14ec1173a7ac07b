#include "miner/collector.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace lexora::miner {

namespace {
constexpr std::uint64_t kLowMask = 0xffffffffu;
constexpr std::uint64_t kScale = 1000000;
}  // namespace

Collector::Collector(int limit, double coeff) : limit_(limit), coeff_(coeff) {
  counters_.reserve(limit > 0 ? static_cast<std::size_t>(limit) : 0);
}

void Collector::Push(std::string_view key) {
  auto it = counters_.find(key);
  if (it == counters_.end()) {
    counters_.emplace(std::string(key), tact_ | 1);
    return;
  }
  std::uint64_t value = it->second;
  if ((value >> 32) == (tact_ >> 32)) return;
  it->second = tact_ | ((value + 1) & kLowMask);
}

std::vector<std::string> Collector::Finish() {
  std::vector<std::string> out;
  if (limit_ <= 0 || counters_.empty()) return out;

  std::uint64_t max = 1;
  for (auto& [key, value] : counters_) {
    value = (value & kLowMask) * kScale;
    max = std::max(max, value);
  }
  const auto threshold = static_cast<std::uint64_t>(static_cast<double>(max) * coeff_);

  std::vector<std::uint64_t> values;
  values.reserve(counters_.size());
  for (const auto& [key, value] : counters_) {
    if (value >= threshold) values.push_back(value);
  }
  if (values.empty()) return out;
  const auto limit = static_cast<std::size_t>(limit_);
  if (values.size() > limit) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(limit - 1),
                     values.end(), std::greater<>());
    values.resize(limit);
  }
  // The smallest kept value; every key tying with it is taken as well.
  const std::uint64_t cut = *std::min_element(values.begin(), values.end());

  std::vector<std::pair<std::uint64_t, std::string>> ranked;
  for (auto& [key, value] : counters_) {
    if (value >= cut) ranked.emplace_back(value, key);
  }
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second < b.second;
  });
  out.reserve(ranked.size());
  for (auto& [value, key] : ranked) {
    std::replace(key.begin(), key.end(), '_', ' ');
    out.push_back(std::move(key));
  }
  return out;
}

}  // namespace lexora::miner
