#include "classify/model.h"

#include <vector>

#include "classify/fields.h"

namespace lexora::classify {
namespace {

// Calls fn(line) for every line of text; a line ends after "\n" (the "\n" is
// left out), and a last line without "\n" counts too.
template <typename Fn>
void EachLine(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      fn(text);
      return;
    }
    fn(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
}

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
  EachLine(text, [&](std::string_view line) {
    fields.clear();
    EachField(line, [&fields](std::string_view f) { fields.push_back(f); });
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
  EachLine(text, [&](std::string_view line) {
    fields.clear();
    EachField(line, [&fields](std::string_view f) { fields.push_back(f); });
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

}  // namespace lexora::classify
