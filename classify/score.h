#ifndef LEXORA_CLASSIFY_SCORE_H_
#define LEXORA_CLASSIFY_SCORE_H_

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "classify/model.h"

namespace lexora::classify {

// Distinct classifier tokens of one text (stop tokens already left out).
using TokenSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

// Category name (with "_" shown as a space) -> weight in [0, 1].
using Weights = std::unordered_map<std::string, double>;

// The category prior: the number of rows of the documents table divided by
// the documents total. The same for every category.
double pCategory(const Model& model);

// Scores a set of distinct tokens against a model. For each token w with a
// phrases entry E of total T = Sum(E), each field (c, n) of E adds
// ((n * n) / K) / T to the score of c, K being the categories count of c:
// the category's share of the token's occurrences times the token's share of
// the category. The scores are multiplied by pCategory and normalised so that
// the squares of the weights sum to 1; "_" in a category name becomes a space.
//
// A sound model (see Model) gives exactly these numbers. A model that breaks
// its conditions still gives finite weights: a field whose category has no
// positive count is passed over, a token whose counts do not add up to a
// positive total is passed over, a prior that is not a positive finite number
// is left out (it cancels in the normalisation anyway), and when every score
// is 0 each scored category weighs 0.
//
// The tokens are visited in the set's order; see ScorePhrases for a fixed one.
//
// Thread-safe: reads the model only.
Weights Score(const Model& model, const TokenSet& tokens);

// The same over distinct phrase numbers (PhraseIndex::Find) visited in the
// order given, the sums of squares taken in the order in which categories
// were first scored: a given sequence always gives the same bits. A number
// given twice counts twice.
Weights ScorePhrases(const Model& model, std::span<const std::uint32_t> phrases);

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_SCORE_H_
