#include "tools/models/corpus.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

namespace lexora::tools::models {
namespace {

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The column of a header row, or -1.
int Column(const std::vector<std::string>& header, std::string_view name) {
  const auto at = std::find(header.begin(), header.end(), name);
  return at == header.end() ? -1 : static_cast<int>(at - header.begin());
}

// Reads a CSV file and resolves the named columns; calls row(fields, columns)
// per data record that has all of them.
template <typename Fn>
std::string EachCsvRow(const std::string& path, const std::vector<std::string_view>& names,
                       Fn&& row) {
  std::string text;
  if (!ReadFile(path, text)) return "cannot read " + path;
  const auto records = ParseCsv(text);
  if (records.empty()) return "empty file " + path;
  std::vector<int> columns;
  std::size_t need = 0;
  for (const std::string_view name : names) {
    const int c = Column(records[0], name);
    if (c < 0) return path + ": no column " + std::string(name);
    columns.push_back(c);
    need = std::max(need, static_cast<std::size_t>(c) + 1);
  }
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].size() < need) continue;
    row(records[i], columns);
  }
  return "";
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& LentaRubrics() {
  static const std::map<std::string, std::string, std::less<>> kMap = {
      {"Россия", "политика"},
      {"Мир", "политика"},
      {"Бывший СССР", "политика"},
      {"Интернет и СМИ", "политика"},
      {"Экономика", "экономика"},
      {"Бизнес", "экономика"},
      {"Силовые структуры", "происшествия"},
      {"Из жизни", "происшествия"},
      {"Спорт", "спорт"},
      {"Наука и техника", "наука_и_техника"},
      {"Культура", "культура"},
      {"Ценности", "общество"},
      {"Путешествия", "общество"},
      {"Забота о себе", "общество"},
      {"Среда обитания", "общество"},
      {"Моя страна", "общество"},
      {"69-я параллель", "общество"},
  };
  return kMap;
}

const std::map<std::string, std::string, std::less<>>& RtSections() {
  static const std::map<std::string, std::string, std::less<>> kMap = {
      {"world", "политика"},          {"ussr", "политика"},  {"russia", "политика"},
      {"business", "экономика"},      {"sport", "спорт"},    {"science", "наука_и_техника"},
      {"nopolitics", "культура"},
  };
  return kMap;
}

ReadResult ReadLenta(const std::string& path) {
  ReadResult r;
  r.corpus.name = "lenta";
  r.error = EachCsvRow(path, {"topics", "titles"}, [&](const auto& f, const auto& c) {
    const auto at = LentaRubrics().find(f[c[0]]);
    if (at == LentaRubrics().end() || f[c[1]].empty()) return;
    r.corpus.items.push_back({f[c[1]], at->second});
  });
  return r;
}

ReadResult ReadRt(const std::string& path) {
  ReadResult r;
  r.corpus.name = "rt";
  std::ifstream in(path);
  if (!in) {
    r.error = "cannot read " + path;
    return r;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
      r.error = path + ": a line is not a JSON object";
      return r;
    }
    const auto at = RtSections().find(j.value("topic", ""));
    if (at == RtSections().end()) continue;
    std::string text = j.value("title", "") + " . " + j.value("summary", "") + " . " +
                       j.value("text", "");
    r.corpus.items.push_back({std::move(text), at->second});
  }
  return r;
}

ReadResult ReadSentences(const std::string& path) {
  ReadResult r;
  r.corpus.name = "sentences";
  r.error = EachCsvRow(path, {"Sentence", "Sentiment"}, [&](const auto& f, const auto& c) {
    const std::string& label = f[c[1]];
    if (label != "positive" && label != "negative") return;
    r.corpus.items.push_back({f[c[0]], label});
  });
  return r;
}

ReadResult ReadReviews(const std::string& path) {
  ReadResult r;
  r.corpus.name = "reviews";
  r.error = EachCsvRow(path, {"split", "whole_sentiment", "text"},
                       [&](const auto& f, const auto& c) {
                         const std::string& label = f[c[1]];
                         if (label != "positive" && label != "negative") return;
                         r.corpus.items.push_back({f[c[2]], label, f[c[0]] == "test"});
                       });
  return r;
}

void HoldOut(Corpus& corpus, double share) {
  std::map<std::string, std::vector<Item*>> by_label;
  for (Item& item : corpus.items) by_label[item.label].push_back(&item);
  for (auto& [label, items] : by_label) {
    std::sort(items.begin(), items.end(), [](const Item* a, const Item* b) {
      const std::uint64_t ha = Fnv1a(a->text), hb = Fnv1a(b->text);
      return ha != hb ? ha < hb : a->text < b->text;
    });
    const auto n = static_cast<std::size_t>(std::lround(share * static_cast<double>(items.size())));
    for (std::size_t i = 0; i < items.size(); ++i) items[i]->held_out = i < n;
  }
}

std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch != '"') {
        field += ch;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (ch == '"') {
      quoted = true;
      any = true;
    } else if (ch == ',') {
      fields.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (ch == '\n' || ch == '\r') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        fields.push_back(std::move(field));
        records.push_back(std::move(fields));
      }
      fields.clear();
      field.clear();
      any = false;
    } else {
      field += ch;
      any = true;
    }
  }
  if (any || !field.empty()) {
    fields.push_back(std::move(field));
    records.push_back(std::move(fields));
  }
  return records;
}

std::uint64_t Fnv1a(std::string_view s) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char ch : s) {
    h ^= static_cast<unsigned char>(ch);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace lexora::tools::models
