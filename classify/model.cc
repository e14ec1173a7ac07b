/*
 * Parses the four texts of a classifier model into lookup tables and derives a flat scoring index
 * from them. LoadModel decompresses the streams and hands the texts to BuildModel, which fills the
 * tables with the two line readers. PhraseIndex::Build then combines the phrases and categories
 * tables, so both must be complete before it runs.
 */
#include "classify/model.h"

#include <vector>

#include "res/gzip.h"
#include "res/lines.h"

namespace lexora::classify {
namespace {

// Joins fields [from, to) with single spaces into out.
void JoinFields(const std::vector<std::string_view>& fields, std::size_t from, std::size_t to,
                std::string& out) {
  out.clear();
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += fields[i];
  }
}

}  // namespace

CountMap loadCounterMap(std::string_view text) {
  CountMap map;
  map.reserve(kTableRoom);
  std::vector<std::string_view> fields;
  std::string key;
  res::ForEachLine(text, [&](std::string_view line) {
    res::SplitFields(line, fields);
    if (fields.size() < 2) return;
    // The fields new, york and 12 give the key "new york", with 12 left as the count.
    JoinFields(fields, 0, fields.size() - 1, key);
    map.insert_or_assign(key, ParseCount(fields.back()));
  });
  return map;
}

PhraseMap loadPhrases(std::string_view text) {
  PhraseMap map;
  map.reserve(kTableRoom);
  std::vector<std::string_view> fields;
  std::string counts;
  res::ForEachLine(text, [&](std::string_view line) {
    res::SplitFields(line, fields);
    if (fields.size() < 2) return;
    JoinFields(fields, 1, fields.size(), counts);
    map.insert_or_assign(std::string(fields.front()), Counter(counts));
  });
  return map;
}

PhraseIndex PhraseIndex::Build(const PhraseMap& phrases, const CountMap& categories) {
  PhraseIndex index;
  index.tokens_ = word::StringTable(phrases.size());
  index.filter_ = word::KeyFilter(phrases.size());
  index.begin_.reserve(phrases.size() + 1);
  StringMap<std::uint32_t> numbers;  // category name -> number
  for (const auto& [token, counts] : phrases) {
    const std::uint32_t id = index.tokens_.Intern(token);
    // A token without an id must add no bound either, or the ids of later tokens would no longer
    // match their places in begin_.
    if (id == kNone) continue;
    index.filter_.Add(token);
    const double total = static_cast<double>(counts.Sum());
    if (total > 0) {
      counts.Each([&](std::string_view category, std::int64_t count) {
        const auto row = categories.find(category);
        if (row == categories.end() || row->second <= 0) return;
        const double k = static_cast<double>(row->second);
        const double n = static_cast<double>(count);
        // The size is read before the insertion, so new categories get 0, 1, 2 and so on, matching
        // the place of their name in names_. A category that contributes no term gets no number.
        auto [slot, added] =
            numbers.try_emplace(std::string(category), static_cast<std::uint32_t>(numbers.size()));
        if (added) {
          std::string name(category);
          for (char& c : name) {
            if (c == '_') c = ' ';
          }
          index.names_.push_back(std::move(name));
        }
        // A count of 6 in a category counted 12 times, for a token totalling 8, gives 36 / 12 / 8
        // = 0.375.
        index.terms_.push_back({slot->second, ((n * n) / k) / total});
      });
    }
    // Runs even for a token without terms: two tokens with 3 and 0 terms give the bounds 0, 3, 3,
    // so the second range is empty.
    index.begin_.push_back(static_cast<std::uint32_t>(index.terms_.size()));
  }
  index.terms_.shrink_to_fit();
  return index;
}

Model BuildModel(const ModelTexts& texts) {
  Model model;
  model.documents = loadCounterMap(texts.documents);
  model.categories = loadCounterMap(texts.categories);
  const CountMap meta = loadCounterMap(texts.meta);
  // Without this row the total stays 0, the prior is not finite, and ScorePhrases uses 1 instead.
  if (const auto it = meta.find(std::string_view("documents_total")); it != meta.end()) {
    model.documents_total = it->second;
  }
  model.phrases = loadPhrases(texts.phrases);
  model.scoring = PhraseIndex::Build(model.phrases, model.categories);
  return model;
}

util::Status LoadModel(const ModelData& data, Model& out) {
  res::Prepared texts[4];
  // The order here fixes which index of texts each field below reads.
  const std::span<const unsigned char> streams[4] = {data.categories, data.documents, data.phrases,
                                                     data.meta};
  for (int i = 0; i < 4; ++i) {
    texts[i] = res::PrepareData(streams[i]);
    if (!texts[i].status.ok()) return texts[i].status;
  }
  out = BuildModel({.categories = texts[0].text,
                    .documents = texts[1].text,
                    .phrases = texts[2].text,
                    .meta = texts[3].text});
  return {};
}

}  // namespace lexora::classify
