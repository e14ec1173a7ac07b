#include "miner/collector.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace lexora::miner {

namespace {
constexpr std::uint64_t kLowMask = 0xffffffffu;
constexpr std::uint64_t kScale = 1000000;
}  // namespace

Collector::Collector(int limit, double coeff, const word::keyword_df::Table& df)
    : limit_(limit), coeff_(coeff), df_(df) {
  counters_.reserve(limit > 0 ? static_cast<std::size_t>(limit) : 0);
}

std::uint32_t Collector::Push(std::string_view key, bool name) {
  auto it = counters_.find(key);
  if (it == counters_.end()) {
    const auto first = static_cast<std::uint32_t>(counters_.size());
    counters_.emplace(std::string(key), Counter{tact_ | 1, first, name, (tact_ >> 32) == 1});
    return first;
  }
  Counter& counter = it->second;
  counter.name = counter.name || name;
  const std::uint64_t value = counter.value;
  if ((value >> 32) != (tact_ >> 32)) counter.value = tact_ | ((value + 1) & kLowMask);
  return counter.first;
}

std::vector<std::string> Collector::Finish(std::vector<std::uint32_t>* numbers) {
  std::vector<std::string> out;
  if (limit_ <= 0 || counters_.empty()) return out;

  // Sources' names leave, general keys and common nouns unless they are
  // the text's subject (see the header); the rest get their scaled count and
  // corpus count.
  struct Ranked {
    std::uint64_t value;
    word::keyword_df::Table::Entry corpus;
    const Counter* counter;
    const std::string* key;
    double importance = 0;
  };
  std::vector<Ranked> keys;
  keys.reserve(counters_.size());
  // First the keys that may stand at all, and the highest count of those
  // that are no names: the bar of a subject noun.
  std::uint64_t top = 0;
  for (const auto& [key, counter] : counters_) {
    const word::keyword_df::Table::Entry corpus = df_.Find(key);
    if (corpus.source || (corpus.general && !counter.title)) continue;
    const std::uint64_t count = counter.value & kLowMask;
    keys.push_back({count, corpus, &counter, &key});
    if (!counter.name) top = std::max(top, count);
  }
  // In a text where no key repeats, the counts tell no subject.
  const std::uint64_t least = std::min(kSubjectCount, top);
  const auto share = static_cast<double>(top) * kSubjectShare;
  std::erase_if(keys, [least, share](const Ranked& k) {
    const bool common = !k.counter->name && k.corpus.count >= kCommonDocuments;
    return common && !k.counter->title &&
           (k.value < least || static_cast<double>(k.value) < share);
  });
  std::uint64_t max = 1;
  for (Ranked& k : keys) {
    k.value *= kScale;
    max = std::max(max, k.value);
  }
  const auto threshold = static_cast<std::uint64_t>(static_cast<double>(max) * coeff_);

  std::vector<std::uint64_t> values;
  values.reserve(counters_.size());
  for (const Ranked& k : keys) {
    if (k.value >= threshold) values.push_back(k.value);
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

  std::erase_if(keys, [cut](const Ranked& k) { return k.value < cut; });
  // The idf of a key the table does not list, and the least a name gets.
  const double documents = df_.Documents();
  const double unlisted = std::log(documents + 1);
  const double name_floor = std::log((documents + 1) / (kNameShare * documents + 1));
  for (Ranked& k : keys) {
    const double listed = k.corpus.count == 0 ? unlisted : k.corpus.idf;
    const double idf = k.counter->name ? std::max(listed, name_floor) : listed;
    k.importance = static_cast<double>(k.counter->value & kLowMask) * (idf + kIdfBase) *
                   (k.counter->title ? kTitleFactor : 1.0);
  }
  std::sort(keys.begin(), keys.end(), [](const Ranked& a, const Ranked& b) {
    if (a.importance != b.importance) return a.importance > b.importance;
    if (a.value != b.value) return a.value > b.value;
    if (a.corpus.count != b.corpus.count) return a.corpus.count < b.corpus.count;
    return a.counter->first < b.counter->first;
  });
  out.reserve(keys.size());
  if (numbers != nullptr) numbers->clear();
  for (const Ranked& k : keys) {
    if (numbers != nullptr) numbers->push_back(k.counter->first);
    out.push_back(*k.key);
    std::replace(out.back().begin(), out.back().end(), '_', ' ');
  }
  return out;
}

}  // namespace lexora::miner
