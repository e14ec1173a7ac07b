#ifndef LEXORA_TESTS_CLASSIFY_REFERENCE_CLASSIFY_H_
#define LEXORA_TESTS_CLASSIFY_REFERENCE_CLASSIFY_H_

// Classification written out plainly, without the phrase index the
// classifier builds from the model: every fetcher token through the stop
// test, the distinct ones as strings in the order of their first occurrence,
// each one's Counter text parsed when it is scored, per-category sums kept in
// the order the categories are first scored. The classifier must give the
// same bits (tests), and its speed is measured against this (benchmarks).

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "classify/fetcher.h"
#include "classify/model.h"
#include "classify/store.h"
#include "word/stem.h"

namespace lexora::classify::testing {

// Category name ("_" shown as a space) and weight, in the order first scored.
using OrderedWeights = std::vector<std::pair<std::string, double>>;

inline OrderedWeights ReferenceClassify(std::string_view text, const Model& model,
                                        const Store& seq, const Store& stop,
                                        const word::stem::Processor& lr) {
  // wordMap: the distinct tokens the stop list lets through.
  std::vector<std::string> tokens;
  {
    NewFetcherResult made = Fetcher::New(text, &seq, &stop, lr);
    std::unordered_set<std::string> seen;
    while (const auto token = made.fetcher->Token()) {
      if (stop.Check(*token)) continue;
      if (seen.emplace(*token).second) tokens.emplace_back(*token);
    }
  }

  // The score formula, with the guards that keep a broken model finite.
  OrderedWeights scores;
  const auto slot = [&scores](std::string_view category) -> double& {
    for (auto& [name, score] : scores) {
      if (name == category) return score;
    }
    return scores.emplace_back(std::string(category), 0.0).second;
  };
  for (const std::string& token : tokens) {
    const auto entry = model.phrases.find(std::string_view(token));
    if (entry == model.phrases.end()) continue;
    const Counter& counts = entry->second;
    const double total = static_cast<double>(counts.Sum());
    if (!(total > 0)) continue;
    counts.Each([&](std::string_view category, std::int64_t count) {
      const auto row = model.categories.find(category);
      if (row == model.categories.end() || row->second <= 0) return;
      const double k = static_cast<double>(row->second);
      const double n = static_cast<double>(count);
      double& score = slot(category);
      score = score + ((n * n) / k) / total;
    });
  }
  double prior = static_cast<double>(model.documents.size()) /
                 static_cast<double>(model.documents_total);
  if (!(std::isfinite(prior) && prior > 0)) prior = 1;
  double squares = 0;
  for (auto& [name, score] : scores) {
    score *= prior;
    squares += score * score;
  }
  const double norm = std::sqrt(squares);
  for (auto& [name, score] : scores) {
    for (char& c : name) {
      if (c == '_') c = ' ';
    }
    score = norm > 0 ? score / norm : 0.0;
  }
  return scores;
}

}  // namespace lexora::classify::testing

#endif  // LEXORA_TESTS_CLASSIFY_REFERENCE_CLASSIFY_H_
