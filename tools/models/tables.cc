#include "tools/models/tables.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lexora::tools::models {

void Tables::Add(const classify::TokenSet& tokens, const std::string& category) {
  ++documents_[category];
  for (const std::string& token : tokens) {
    auto row = phrases_.find(token);
    if (row == phrases_.end()) row = phrases_.emplace(token, std::map<std::string, std::int64_t>{}).first;
    ++row->second[category];
  }
}

void Tables::AddEvidence(const std::string& token, const std::string& category,
                         std::int64_t count) {
  if (count <= 0) return;
  phrases_[token][category] += count;
}

ModelTexts Tables::Write(const WriteOptions& o) const {
  ModelTexts out;
  std::int64_t total = 0;
  for (const auto& [category, n] : documents_) {
    out.categories += category + " " + std::to_string(n * o.quantum) + "\n";
    out.documents += category + " " + std::to_string(n) + "\n";
    total += n;
  }
  const double categories = static_cast<double>(documents_.size());
  std::int64_t rows = 0;
  for (const auto& [token, counts] : phrases_) {
    std::int64_t sum = 0;
    double share_sum = 0, share_max = 0;
    for (const auto& [category, n] : counts) {
      const auto d = documents_.find(category);
      if (d == documents_.end()) continue;
      sum += n;
      const double share = static_cast<double>(n) / static_cast<double>(d->second);
      share_sum += share;
      share_max = std::max(share_max, share);
    }
    if (sum < o.min_documents || sum <= 0) continue;
    double weight = 1;
    if (o.power > 0) {
      const double info =
          categories > 1 ? (share_max / share_sum - 1 / categories) / (1 - 1 / categories) : 1;
      weight = std::pow(std::max(info, 0.0), o.power);
    }
    std::string line = token;
    for (const auto& [category, n] : counts) {
      if (documents_.count(category) == 0) continue;
      const long long v =
          std::llround(static_cast<double>(n) * weight * static_cast<double>(o.quantum));
      if (v > 0) line += " " + category + ":" + std::to_string(v);
    }
    if (line.size() == token.size()) continue;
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
