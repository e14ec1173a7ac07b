/*
 * Scores predicted labels or numeric scores against the true ones, and finds the label used as a
 * constant baseline. The functions keep no state and pair their two inputs by position, so both
 * vectors must have the same length and order. Empty input gives a fixed value instead of a
 * division by zero.
 */
#include "tools/models/metrics.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace lexora::tools::models {

double Accuracy(const std::vector<std::string>& gold, const std::vector<std::string>& predicted) {
  if (gold.empty()) return 0;
  std::size_t hits = 0;
  for (std::size_t i = 0; i < gold.size(); ++i) hits += gold[i] == predicted[i] ? 1 : 0;
  return static_cast<double>(hits) / static_cast<double>(gold.size());
}

double MacroF1(const std::vector<std::string>& gold, const std::vector<std::string>& predicted) {
  std::set<std::string> labels(gold.begin(), gold.end());
  // Labels that were only predicted join the divisor too, so a wrong guess outside the gold labels
  // lowers the mean.
  labels.insert(predicted.begin(), predicted.end());
  if (labels.empty()) return 0;
  double sum = 0;
  for (const std::string& label : labels) {
    double tp = 0, fp = 0, fn = 0;
    for (std::size_t i = 0; i < gold.size(); ++i) {
      const bool g = gold[i] == label, p = predicted[i] == label;
      tp += g && p ? 1 : 0;
      fp += !g && p ? 1 : 0;
      fn += g && !p ? 1 : 0;
    }
    // F1 written in counts; a label without hits adds 0 but still counts in the divisor. Gold a,
    // a, b against predicted a, b, c gives (2/3 + 0 + 0) / 3 = 0.222.
    if (tp > 0) sum += 2 * tp / (2 * tp + fp + fn);
  }
  return sum / static_cast<double>(labels.size());
}

double RocAuc(const std::vector<double>& scores, const std::vector<bool>& positive) {
  // Rank-sum form: sort by score, give tied scores their mean rank.
  std::vector<std::size_t> order(scores.size());
  // Sorting indexes rather than scores keeps each score tied to its flag in `positive`.
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return scores[a] < scores[b]; });
  double positives = 0, rank_sum = 0;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j < order.size() && scores[order[j]] == scores[order[i]]) ++j;
    // Positions i to j-1 hold ranks i+1 to j, counted from 1; a tie at positions 1 and 2 gets (2 +
    // 3) / 2 = 2.5.
    const double mean_rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2;
    for (std::size_t k = i; k < j; ++k) {
      if (positive[order[k]]) {
        positives += 1;
        rank_sum += mean_rank;
      }
    }
    i = j;
  }
  const double negatives = static_cast<double>(scores.size()) - positives;
  if (positives == 0 || negatives == 0) return 0.5;
  // Taking off the smallest rank sum the positives could have leaves the number of pairs they win.
  // Scores 0.2, 0.5, 0.5, 0.9 with one 0.5 and the 0.9 positive give (6.5 - 3) / 4 = 0.875.
  return (rank_sum - positives * (positives + 1) / 2) / (positives * negatives);
}

std::string MostFrequent(const std::vector<std::string>& labels) {
  std::map<std::string, std::size_t> counts;
  for (const std::string& label : labels) ++counts[label];
  std::string best;
  std::size_t most = 0;
  for (const auto& [label, n] : counts) {
    // The map runs in name order, so the strict comparison keeps the first name on a tie.
    if (n > most) {
      best = label;
      most = n;
    }
  }
  return best;
}

}  // namespace lexora::tools::models
