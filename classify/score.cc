#include "classify/score.h"

#include <cmath>

namespace lexora::classify {

double pCategory(const Model& model) {
  return static_cast<double>(model.documents.size()) / static_cast<double>(model.documents_total);
}

Weights Score(const Model& model, const TokenSet& tokens) {
  StringMap<double> scores;
  scores.reserve(2 * model.categories.size());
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
      auto slot = scores.find(category);
      if (slot == scores.end()) slot = scores.emplace(std::string(category), 0.0).first;
      slot->second = slot->second + ((n * n) / k) / total;
    });
  }

  double prior = pCategory(model);
  if (!(std::isfinite(prior) && prior > 0)) prior = 1;
  double squares = 0;
  for (auto& [category, score] : scores) {
    score *= prior;
    squares += score * score;
  }
  const double norm = std::sqrt(squares);

  Weights weights;
  weights.reserve(2 * scores.size());
  for (const auto& [category, score] : scores) {
    std::string name = category;
    for (char& c : name) {
      if (c == '_') c = ' ';
    }
    weights.emplace(std::move(name), norm > 0 ? score / norm : 0.0);
  }
  return weights;
}

}  // namespace lexora::classify
