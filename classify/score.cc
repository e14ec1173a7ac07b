#include "classify/score.h"

#include <cmath>
#include <vector>

namespace lexora::classify {

double pCategory(const Model& model) {
  return static_cast<double>(model.documents.size()) / static_cast<double>(model.documents_total);
}

Weights Score(const Model& model, const TokenSet& tokens) {
  std::vector<std::uint32_t> phrases;
  phrases.reserve(tokens.size());
  for (const std::string& token : tokens) {
    const std::uint32_t id = model.scoring.Find(token);
    if (id != PhraseIndex::kNone) phrases.push_back(id);
  }
  return ScorePhrases(model, phrases);
}

Weights ScorePhrases(const Model& model, std::span<const std::uint32_t> phrases) {
  const PhraseIndex& index = model.scoring;
  // Per category: its score, and whether the text scored it at all (a term
  // of 0 still puts the category into the result).
  std::vector<double> scores(index.categories(), 0.0);
  std::vector<std::uint32_t> scored;  // categories in the order first scored
  scored.reserve(index.categories());
  std::vector<unsigned char> seen(index.categories(), 0);
  // The terms of a large model lie far apart: each phrase's are fetched a
  // few phrases ahead.
  constexpr std::size_t kBoundsAhead = 16, kTermsAhead = 8;
  const std::size_t n = phrases.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kBoundsAhead < n) index.PrefetchBounds(phrases[i + kBoundsAhead]);
    if (i + kTermsAhead < n) index.PrefetchTerms(phrases[i + kTermsAhead]);
    for (const PhraseIndex::Term& term : index.Terms(phrases[i])) {
      if (!seen[term.category]) {
        seen[term.category] = 1;
        scored.push_back(term.category);
      }
      scores[term.category] = scores[term.category] + term.value;
    }
  }

  double prior = pCategory(model);
  if (!(std::isfinite(prior) && prior > 0)) prior = 1;
  double squares = 0;
  for (const std::uint32_t c : scored) {
    scores[c] *= prior;
    squares += scores[c] * scores[c];
  }
  const double norm = std::sqrt(squares);

  Weights weights;
  weights.reserve(2 * scored.size());
  for (const std::uint32_t c : scored) {
    weights.emplace(index.Name(c), norm > 0 ? scores[c] / norm : 0.0);
  }
  return weights;
}

}  // namespace lexora::classify
