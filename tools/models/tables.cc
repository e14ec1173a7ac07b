#include "tools/models/tables.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <stdexcept>

namespace lexora::tools::models {

void Tables::Add(const classify::TokenSet& tokens, const std::string& category,
                 const std::string& source) {
  documents_.push_back({{tokens.begin(), tokens.end()}, category, false, source});
}

void Tables::AddEvidence(const std::string& token, const std::string& category, int copies) {
  for (int i = 0; i < copies; ++i) documents_.push_back({{token}, category, true, ""});
}

namespace {

// A document as the trainer sees it: sorted token ids and a category index.
struct Example {
  std::vector<std::uint32_t> tokens;
  std::size_t category;
  std::size_t group;  // the category and source: examples weighed alike
};

// Softmax regression over token presence, fitted by stochastic gradient
// descent. Returns the weights, tokens by id, categories by index.
//
// Balanced: the step of an example is scaled so that every category adds as
// much to the loss as any other (and, with balanced_sources, every source
// within a category as much as any other source of it): documents /
// (categories * sources of the category * documents of the group). The mix
// of the training documents says which labelled corpora exist, not which news
// a user sends; without this a category with many documents wins every text
// whose evidence is thin, and one source's style stands for its category.
std::vector<double> Fit(const std::vector<Example>& examples, std::size_t tokens,
                        std::size_t categories, std::size_t groups, const WriteOptions& o) {
  std::vector<double> w(tokens * categories, 0.0);
  std::vector<double> scale(groups, 1.0);
  if (o.balanced) {
    std::vector<double> n(groups, 0.0);
    std::vector<std::size_t> category(groups, 0);
    std::vector<double> sources(categories, 0.0);
    for (const Example& e : examples) {
      if (n[e.group]++ == 0) sources[e.category] += 1;
      category[e.group] = e.category;
    }
    for (std::size_t g = 0; g < groups; ++g) {
      if (n[g] > 0) {
        scale[g] = static_cast<double>(examples.size()) /
                   (static_cast<double>(categories) * sources[category[g]] * n[g]);
      }
    }
  }
  std::vector<std::size_t> order(examples.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937_64 random(o.seed);
  std::vector<double> z(categories);
  for (int epoch = 0; epoch < o.epochs; ++epoch) {
    // Fisher-Yates with the generator's raw output: the same order on every
    // standard library.
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random() % i]);
    const double epoch_eta = o.rate / (1 + epoch);
    for (const std::size_t at : order) {
      const Example& e = examples[at];
      if (e.tokens.empty()) continue;
      const double eta = epoch_eta * scale[e.group];
      std::fill(z.begin(), z.end(), 0.0);
      for (const std::uint32_t t : e.tokens) {
        for (std::size_t c = 0; c < categories; ++c) z[c] += w[t * categories + c];
      }
      const double top = *std::max_element(z.begin(), z.end());
      double sum = 0;
      for (double& v : z) sum += v = std::exp(v - top);
      for (const std::uint32_t t : e.tokens) {
        for (std::size_t c = 0; c < categories; ++c) {
          double& wc = w[t * categories + c];
          const double gradient = z[c] / sum - (c == e.category ? 1.0 : 0.0);
          wc -= eta * (gradient + o.l2 * wc);
        }
      }
    }
  }
  return w;
}

}  // namespace

ModelTexts Tables::Write(const WriteOptions& o) const {
  // Categories and their real documents, in name order.
  std::map<std::string, std::int64_t> real;
  for (const Document& d : documents_) {
    if (!d.evidence) ++real[d.category];
  }
  std::map<std::string, std::size_t> category_index;
  std::vector<std::string> categories;
  for (const auto& [category, n] : real) {
    category_index.emplace(category, categories.size());
    categories.push_back(category);
  }
  // Tokens held by enough documents, ids in byte order.
  std::map<std::string, std::int64_t> held;
  for (const Document& d : documents_) {
    if (category_index.count(d.category) == 0) continue;
    for (const std::string& t : d.tokens) ++held[t];
  }
  std::map<std::string, std::uint32_t> token_id;
  std::vector<const std::string*> token_names;
  for (const auto& [token, n] : held) {
    if (n < o.min_documents) continue;
    token_id.emplace(token, static_cast<std::uint32_t>(token_names.size()));
    token_names.push_back(&token_id.find(token)->first);
  }
  // Groups: one per category, or per category and source.
  std::map<std::pair<std::string, std::string>, std::size_t> group_index;
  std::vector<Example> examples;
  examples.reserve(documents_.size());
  for (const Document& d : documents_) {
    const auto c = category_index.find(d.category);
    if (c == category_index.end()) continue;
    const auto g = group_index.emplace(
        std::pair{d.category, o.balanced_sources ? d.source : std::string()}, group_index.size());
    Example e{{}, c->second, g.first->second};
    for (const std::string& t : d.tokens) {
      const auto id = token_id.find(t);
      if (id != token_id.end()) e.tokens.push_back(id->second);
    }
    std::sort(e.tokens.begin(), e.tokens.end());
    examples.push_back(std::move(e));
  }
  const std::size_t nc = categories.size();
  const std::vector<double> w = Fit(examples, token_names.size(), nc, group_index.size(), o);

  std::vector<TokenWeights> weights;
  weights.reserve(token_names.size());
  for (std::size_t t = 0; t < token_names.size(); ++t) {
    const double* wt = &w[t * nc];
    const double low = *std::min_element(wt, wt + nc);
    TokenWeights row{*token_names[t], std::vector<double>(nc)};
    for (std::size_t c = 0; c < nc; ++c) row.weights[c] = wt[c] - low + o.damping;
    weights.push_back(std::move(row));
  }
  return WriteWeights(real, weights, o.quantum);
}

ModelTexts WriteWeights(const std::map<std::string, std::int64_t>& documents,
                        const std::vector<TokenWeights>& weights, std::int64_t quantum) {
  ModelTexts out;
  std::int64_t total = 0;
  std::vector<const std::string*> categories;
  std::vector<double> k;
  for (const auto& [category, n] : documents) {
    out.categories += category + " " + std::to_string(n) + "\n";
    out.documents += category + " " + std::to_string(n) + "\n";
    total += n;
    categories.push_back(&category);
    k.push_back(static_cast<double>(n));
  }
  const std::size_t nc = categories.size();
  const double q = static_cast<double>(quantum);
  std::int64_t rows = 0;
  std::vector<double> a(nc);
  for (const TokenWeights& row : weights) {
    // a(c) = sqrt(v * quantum * K(c)) and n = a(c) * S: every term comes out
    // as v * quantum, one factor for all, which the normalisation removes.
    // Rounding n changes a term by a share of at most about
    // 1 / (v * quantum * K(c)).
    double s = 0;
    for (std::size_t c = 0; c < nc; ++c) {
      const double v = c < row.weights.size() ? row.weights[c] : 0.0;
      s += a[c] = std::sqrt(std::max(v, 0.0) * q * k[c]);
    }
    std::string line = row.token;
    for (std::size_t c = 0; c < nc; ++c) {
      const long long n = std::llround(a[c] * s);
      if (n > 0) line += " " + *categories[c] + ":" + std::to_string(n);
    }
    if (line.size() == row.token.size()) continue;
    out.phrases += line + "\n";
    ++rows;
  }
  out.meta = "documents_total " + std::to_string(total) + "\nphrases_total " +
             std::to_string(rows) + "\n";
  return out;
}

classify::Model Build(const ModelTexts& texts) {
  return classify::BuildModel({texts.categories, texts.documents, texts.phrases, texts.meta});
}

std::string Gzip(std::string_view text) {
  z_stream z{};
  // 15 window bits + 16: a gzip wrapper with zlib's plain header (no name,
  // time stamp 0).
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace lexora::tools::models
