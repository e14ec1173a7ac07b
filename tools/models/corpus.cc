#include "tools/models/corpus.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

namespace lexora::tools::models {

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

namespace {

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

// A rubric is mapped when its items are about one of the categories; rubrics
// that gather items by channel or tone rather than subject ("Из жизни":
// oddities, crimes and gossip; "Интернет и СМИ": people of the media on any
// subject; RT's "nopolitics": science, culture and weather) are left out, as
// is "geography" of the sentences (descriptions of places, no news), but for
// their reports of accidents (see WithAccidents).
const std::map<std::string, std::string, std::less<>>& LentaRubrics() {
  static const std::map<std::string, std::string, std::less<>> kMap = {
      {"Россия", "политика"},
      {"Мир", "политика"},
      {"Бывший СССР", "политика"},
      {"Экономика", "экономика"},
      {"Бизнес", "экономика"},
      {"Силовые структуры", "происшествия"},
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
      {"world", "политика"},     {"ussr", "политика"}, {"russia", "политика"},
      {"business", "экономика"}, {"sport", "спорт"},   {"science", "наука_и_техника"},
  };
  return kMap;
}

const std::map<std::string, std::string, std::less<>>& RiaRubrics() {
  static const std::map<std::string, std::string, std::less<>> kMap = {
      {"economy", "экономика"}, {"culture", "культура"}, {"society", "общество"}};
  return kMap;
}

const std::map<std::string, std::string, std::less<>>& SentenceTopics() {
  static const std::map<std::string, std::string, std::less<>> kMap = {
      {"science/technology", "наука_и_техника"},
      {"politics", "политика"},
      {"sports", "спорт"},
      {"health", "общество"},
      {"travel", "общество"},
      {"entertainment", "культура"},
  };
  return kMap;
}

// Whether a headline reports a fire, a crash or a natural disaster: the
// general rubrics (Россия, Мир, Экономика, ...) carry these stories, which a
// reader files under incidents, while the incidents rubric is about crime
// only. Word stems of the accident, crash and disaster vocabulary, lower case
// (the pattern is matched on UTF-8 bytes: alternatives, no character
// classes). Words that news of war or of markets use as well (взрыв, погиб,
// столкновение, рухнул, МЧС) are left out, or tied to what crashes.
bool ReportsAccident(std::string_view headline) {
  static const std::regex kAccident(
      "(пожар|возгоран|землетрясен|наводнен|паводк|половод|подтоплен|затопил|затоплен|дтп|"
      "авари(я|и|ю|ей)|крушени|цунами|тайфун|смерч|торнадо|шторм|ураганн|лавин|сгорел|"
      "утонул|оползн|извержени|спасател|из-под завал|сош(ел|ёл|ли|ла) с рельс|"
      "(разбил|врезал|опрокинул|перевернул)(ся|ась|ись)|"
      "столкнул(ись|ся|ась)|столкновени(е|я|и|ем) (автобус|поезд|машин|автомобил|грузовик|"
      "самолет|самолёт|фур)|"
      "обрушени(е|я|ю|ем|и) (мост|дом|здани|кровл|шахт|трасс|дорог))",
      std::regex::ECMAScript | std::regex::optimize);
  std::string lower(headline);
  // Cyrillic capitals of two-byte UTF-8 (А..Я: D0 90..D0 AF) to small letters.
  for (std::size_t i = 0; i + 1 < lower.size(); ++i) {
    const auto b = static_cast<unsigned char>(lower[i + 1]);
    if (static_cast<unsigned char>(lower[i]) != 0xD0 || b < 0x90 || b > 0xAF) continue;
    if (b < 0xA0) {
      lower[i + 1] = static_cast<char>(b + 0x20);
    } else {
      lower[i] = static_cast<char>(0xD1);
      lower[i + 1] = static_cast<char>(b - 0x20);
    }
  }
  return std::regex_search(lower, kAccident);
}

std::string WithAccidents(const std::map<std::string, std::string, std::less<>>& rubrics,
                          std::string_view rubric, std::string_view title) {
  const auto at = rubrics.find(rubric);
  const std::string label = at == rubrics.end() ? "" : at->second;
  const bool general = label.empty() || label == "политика" || label == "экономика" ||
                       label == "общество";
  return general && ReportsAccident(title) ? "происшествия" : label;
}

ReadResult ReadLenta(const std::string& path) {
  ReadResult r;
  r.corpus.name = "lenta";
  r.error = EachCsvRow(path, {"topics", "titles"}, [&](const auto& f, const auto& c) {
    if (f[c[1]].empty()) return;
    const std::string label = WithAccidents(LentaRubrics(), f[c[0]], f[c[1]]);
    if (!label.empty()) r.corpus.items.push_back({f[c[1]], label});
  });
  return r;
}

namespace {

// Calls item(json) for every line of a JSON-lines file.
template <typename Fn>
std::string EachJsonLine(const std::string& path, Fn&& item) {
  std::ifstream in(path);
  if (!in) return "cannot read " + path;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return path + ": a line is not a JSON object";
    item(j);
  }
  return "";
}

// The text of a body after its dateline ("ГОРОД, 20 окт – РИА Новости."): the
// dateline names the agency in every item of one source and would teach the
// model the source rather than the subject.
std::string WithoutDateline(const std::string& text) {
  constexpr std::string_view kAgency = "РИА Новости.";
  const std::size_t at = text.find(kAgency);
  if (at == std::string::npos || at > 160) return text;
  std::size_t from = at + kAgency.size();
  while (from < text.size() && text[from] == ' ') ++from;
  return text.substr(from);
}

}  // namespace

ReadResult ReadRt(const std::string& path) {
  ReadResult r;
  r.corpus.name = "rt";
  r.error = EachJsonLine(path, [&](const nlohmann::json& j) {
    const std::string title = j.value("title", "");
    const std::string label = WithAccidents(RtSections(), j.value("topic", ""), title);
    if (label.empty()) return;
    const std::string summary = j.value("summary", "");
    std::string text = title + " . " + summary + " . " + j.value("text", "");
    r.corpus.items.push_back(
        {std::move(text), label, false, 0, j.value("topic", ""), title.size(), summary.size()});
  });
  return r;
}

ReadResult ReadRia(const std::string& path) {
  ReadResult r;
  r.corpus.name = "ria";
  r.error = EachJsonLine(path, [&](const nlohmann::json& j) {
    const std::string title = j.value("title", "");
    const std::string label = WithAccidents(RiaRubrics(), j.value("label", ""), title);
    if (label.empty()) return;
    std::string text = title + " . " + WithoutDateline(j.value("text", ""));
    r.corpus.items.push_back({std::move(text), label, false, 0, j.value("label", ""), title.size()});
  });
  return r;
}

ReadResult ReadCrime(const std::string& path) {
  ReadResult r;
  r.corpus.name = "crime";
  r.error = EachJsonLine(path, [&](const nlohmann::json& j) {
    const std::string title = j.value("title", "");
    std::string text = title + " . " + j.value("text", "");
    r.corpus.items.push_back(
        {std::move(text), "происшествия", false, 0, j.value("label", ""), title.size()});
  });
  return r;
}

ReadResult ReadTopicSentences(const std::string& path) {
  ReadResult r;
  r.corpus.name = "topic-sentences";
  r.error = EachJsonLine(path, [&](const nlohmann::json& j) {
    const auto at = SentenceTopics().find(j.value("label", ""));
    if (at == SentenceTopics().end()) return;
    r.corpus.items.push_back({j.value("text", ""), at->second, j.value("split", "") == "test",
                              j.value("index_id", 0)});
  });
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

Corpus GroupHeldOut(const Corpus& corpus, std::size_t size, std::string name) {
  std::map<std::string, std::vector<const Item*>> by_label;
  for (const Item& item : corpus.items) {
    if (item.held_out) by_label[item.label].push_back(&item);
  }
  Corpus out{std::move(name), {}};
  for (auto& [label, items] : by_label) {
    std::stable_sort(items.begin(), items.end(),
                     [](const Item* a, const Item* b) { return a->order < b->order; });
    for (std::size_t i = 0; i < items.size(); i += size) {
      Item group{"", label, true, items[i]->order};
      for (std::size_t k = i; k < std::min(i + size, items.size()); ++k) {
        group.text += (k == i ? "" : " ") + items[k]->text;
      }
      out.items.push_back(std::move(group));
    }
  }
  return out;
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
