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

Model BuildModel(const ModelTexts& texts) {
  Model model;
  model.documents = loadCounterMap(texts.documents);
  model.categories = loadCounterMap(texts.categories);
  const CountMap meta = loadCounterMap(texts.meta);
  if (const auto it = meta.find(std::string_view("documents_total")); it != meta.end()) {
    model.documents_total = it->second;
  }
  model.phrases = loadPhrases(texts.phrases);
  return model;
}

std::error_code LoadModel(const ModelData& data, Model& out) {
  res::Prepared texts[4];
  const std::span<const unsigned char> streams[4] = {data.categories, data.documents, data.phrases,
                                                     data.meta};
  for (int i = 0; i < 4; ++i) {
    texts[i] = res::PrepareData(streams[i]);
    if (texts[i].error) return texts[i].error;
  }
  out = BuildModel({.categories = texts[0].text,
                    .documents = texts[1].text,
                    .phrases = texts[2].text,
                    .meta = texts[3].text});
  return {};
}

}  // namespace lexora::classify
