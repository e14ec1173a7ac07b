#ifndef LEXORA_TOOLS_MODELS_METRICS_H_
#define LEXORA_TOOLS_MODELS_METRICS_H_

// Quality figures of the classifier models.

#include <string>
#include <vector>

namespace lexora::tools::models {

// Share of positions where predicted equals gold; 0 for no items.
double Accuracy(const std::vector<std::string>& gold, const std::vector<std::string>& predicted);

// The mean over the labels that occur in gold or predicted of each label's
// F1 (2 * precision * recall / (precision + recall), 0 when both are 0).
double MacroF1(const std::vector<std::string>& gold, const std::vector<std::string>& predicted);

// The area under the ROC curve: the chance that a positive item scores above
// a negative one, a tie counting one half. 0.5 when either class is empty.
double RocAuc(const std::vector<double>& scores, const std::vector<bool>& positive);

// The most frequent label (the first in name order among equals); "" for none.
std::string MostFrequent(const std::vector<std::string>& labels);

}  // namespace lexora::tools::models

#endif  // LEXORA_TOOLS_MODELS_METRICS_H_
