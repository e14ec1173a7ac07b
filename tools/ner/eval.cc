// Measures the four name lists of the analysis answer (the schema's lists
// merged with the tagger's names, as the service gives them) on documents no
// training step saw:
//   held-out  the hand-labelled factRuEval and UNER documents the held-out
//             rule (corpus.h) keeps out of training;
//   rt-first, rt-fresh  our labels of the held-out RT articles
//             (tools/data/eval/labels*.txt), when the RT corpus is there.
// Document-level precision, recall and F1 per type (people; organisations;
// places and countries together), lemma-tolerant: two names match when they
// have as many words and each pair is one word in other cases (ner::SameWord);
// a lone surname matches a full name ending in it; a labelled name also
// matches the name the schema gives for it (РФ: россия, ЕС: евросоюз). Within a document a lone
// word of a person's name that a full name in the same document holds is
// that person. Prints the most frequent mistakes of each kind, for the
// held-out documents together and for each corpus alone (UNER's annotators
// agree far less on organisations and places than factRuEval's).
//
// The labels of the hand-labelled corpora map to the four lists of the
// answer as a reader of the answer sees them (--mapping reader):
//   - a person, organisation or place label is that list; factRuEval's
//     LocOrg (a country or town acting as a body: "США заявили") is a place,
//     as the corpus gives it;
//   - an organisation label on a bare country or town name (UNER labels
//     "США", "Пекин" acting as a body ORG) is a place: the answer has no
//     list for a country acting as a body, and a reader looks for США under
//     countries;
//   - a name labelled inside another ("Москвы" in "мэрии Москвы") counts
//     too: the text names it, and the lists are of the whole document;
//   - an organisation or place labelled with the lower-case words that
//     describe it ("компании Harles und Jentzsch") also matches the name
//     without them, and one labelled with a descriptor before its name in
//     quotes ("ОАО «Газпром»") the quoted name.
// --mapping labels takes the outermost labels as they are (organisations
// stay organisations), for comparison; both are measured by default.
//
//   lexora_ner_eval --shared ../shared/data --data data [--model FILE]
//                   [--names all|schema] [--top N] [--labels tools/data/eval]
//                   [--mapping both|reader|labels] [--set held-out|validation]
//                   [--fold 0-3] [--documents]
//
// --set validation measures the validation quarter of the training documents
// instead (corpus.h; give it the trial model of lexora_ner_train --trial with
// the same --fold): the figures that merge rules and thresholds are chosen
// by. The four folds together cover every training document. --documents
// prints each hand-labelled document's names: "+" right, "!" wrongly found,
// "?" missed.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "geo/gazetteer.h"
#include "miner/miner.h"
#include "ner/model.h"
#include "ner/names.h"
#include "tools/ner/corpus.h"
#include "word/forms.h"
#include "word/schema.h"

namespace lexora::tools::ner {
namespace {

using lexora::ner::CharCount;
using lexora::ner::SameWord;
using lexora::ner::Type;

enum Kind { kPeople, kOrg, kPlaces, kKinds };
const char* const kKindNames[] = {"people", "organisations", "places and countries"};

using Name = std::vector<std::string>;  // words, lower case

// Words of a name as both sides are compared: lower case, no punctuation,
// no initials, no patronymic in the middle of a person's name.
Name Words(std::string_view text, Kind kind) {
  std::vector<lexora::ner::Word> words;
  lexora::ner::Split(text, words);
  Name out;
  for (const auto& w : words) {
    if ((w.flags & lexora::ner::kPunct) != 0) continue;
    if (kind == kPeople && (w.flags & lexora::ner::kSingle) != 0) continue;
    std::string_view lower = w.lower;
    if (kind == kPeople && lower.rfind('.') != std::string_view::npos) {
      lower = lower.substr(lower.rfind('.') + 1);
    }
    if (kind == kPeople && CharCount(lower) < 2) continue;
    out.emplace_back(lower);
  }
  if (kind == kPeople && out.size() == 3) {
    const std::string& mid = out[1];
    for (std::string_view end : {"вич", "вича", "вна", "вны", "вной", "ична", "ичны", "ичной"}) {
      if (mid.size() > end.size() && mid.substr(mid.size() - end.size()) == end) {
        out.erase(out.begin() + 1);
        break;
      }
    }
  }
  return out;
}

bool Same(const Name& a, const Name& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameWord(a[i], b[i])) return false;
  }
  return true;
}

bool Match(const Name& pred, const std::vector<Name>& gold_alternatives, Kind kind) {
  for (const Name& g : gold_alternatives) {
    if (Same(pred, g)) return true;
    if (kind == kPeople && !pred.empty() && !g.empty() && (pred.size() == 1 || g.size() == 1) &&
        SameWord(pred.back(), g.back())) {
      return true;
    }
  }
  return false;
}

// A gold entry: its alternatives.
using Gold = std::vector<Name>;

// Lone words of a person that a full name of the same list holds are dropped.
template <typename T, typename Get>
void DropLoneParts(std::vector<T>& names, Get get) {
  std::vector<T> kept;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Name& n = get(names[i]);
    bool part = false;
    if (n.size() == 1) {
      for (std::size_t j = 0; j < names.size(); ++j) {
        const Name& m = get(names[j]);
        if (m.size() < 2) continue;
        for (const auto& w : m) part |= SameWord(w, n[0]);
      }
    }
    if (!part && !n.empty()) kept.push_back(names[i]);
  }
  names = std::move(kept);
}

struct Tally {
  std::size_t found = 0, labelled = 0, right = 0;
  std::map<std::string, int> wrong, missed;
};

std::string Show(const Name& n) {
  std::string s;
  for (const auto& w : n) s += (s.empty() ? "" : " ") + w;
  return s;
}

// Adds the schema's name of each gold name as an alternative, and makes one
// entry of the labels that name one thing: a document that writes "РФ",
// "России" and "Российской Федерации" names one country, and the list that
// holds россия once holds all three. Two entries are one when the label of
// one, or the schema's name of any of its alternatives, is the same as the
// label or such a schema name of the other.
void Canonical(const lexora::ner::Namer& namer, std::vector<Gold>& gold, Kind kind) {
  std::vector<Gold> merged;
  std::vector<std::vector<Name>> keys;  // of each merged entry
  for (Gold& g : gold) {
    std::vector<Name> own{g[0]};
    const std::size_t n = g.size();
    for (std::size_t i = 0; i < n; ++i) {
      std::string name;
      if (kind == kPeople) name = namer.SchemaName(g[i], {"=лицо"}, nullptr);
      if (kind == kOrg) name = namer.SchemaName(g[i], {"=орг"}, nullptr);
      if (kind == kPlaces) name = namer.SchemaName(g[i], {"=страна", "=гео"}, nullptr);
      if (name.empty()) continue;
      g.push_back(Words(name, kind));
      own.push_back(g.back());
    }
    std::size_t into = merged.size();
    for (std::size_t m = 0; m < merged.size() && into == merged.size(); ++m) {
      for (const Name& a : keys[m]) {
        for (const Name& b : own) {
          if (Same(a, b)) into = m;
        }
      }
    }
    if (into == merged.size()) {
      merged.push_back(std::move(g));
      keys.push_back(std::move(own));
    } else {
      merged[into].insert(merged[into].end(), g.begin(), g.end());
      keys[into].insert(keys[into].end(), own.begin(), own.end());
    }
  }
  gold = std::move(merged);
}

// log, when not null, gets the document's names: "+" found and labelled,
// "!" found wrongly, "?" missed.
void Score(std::vector<Name> pred, std::vector<Gold> gold, Kind kind, Tally& t,
           std::string* log = nullptr) {
  if (kind == kPeople) {
    DropLoneParts(pred, [](const Name& n) -> const Name& { return n; });
    DropLoneParts(gold, [](const Gold& g) -> const Name& { return g[0]; });
  }
  // Repeats on either side count once.
  std::vector<Name> p;
  for (auto& n : pred) {
    bool seen = false;
    for (const auto& q : p) seen |= Same(q, n);
    if (!seen && !n.empty()) p.push_back(std::move(n));
  }
  std::vector<Gold> g;
  for (auto& x : gold) {
    bool seen = false;
    for (const auto& y : g) seen |= Same(y[0], x[0]);
    if (!seen && !x.empty() && !x[0].empty()) g.push_back(std::move(x));
  }
  std::vector<bool> used(g.size(), false);
  for (const auto& n : p) {
    bool ok = false;
    for (std::size_t i = 0; i < g.size() && !ok; ++i) {
      if (!used[i] && Match(n, g[i], kind)) used[i] = ok = true;
    }
    if (ok) {
      ++t.right;
    } else {
      ++t.wrong[Show(n)];
    }
    if (log != nullptr) log->append(ok ? " +" : " !").append(Show(n)).append(";");
  }
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (used[i]) continue;
    ++t.missed[Show(g[i][0])];
    if (log != nullptr) log->append(" ?").append(Show(g[i][0])).append(";");
  }
  t.found += p.size();
  t.labelled += g.size();
}

void Report(const std::string& set, const Tally (&t)[kKinds], std::size_t docs, int top) {
  std::printf("%s: %zu documents\n", set.c_str(), docs);
  for (int k = 0; k < kKinds; ++k) {
    const double p =
        t[k].found ? static_cast<double>(t[k].right) / static_cast<double>(t[k].found) : 0;
    const double r =
        t[k].labelled ? static_cast<double>(t[k].right) / static_cast<double>(t[k].labelled) : 0;
    const double f = p + r > 0 ? 2 * p * r / (p + r) : 0;
    std::printf("  %s: precision %.3f recall %.3f F1 %.3f [found %zu, labelled %zu, right %zu]\n",
                kKindNames[k], p, r, f, t[k].found, t[k].labelled, t[k].right);
    for (const auto* m : {&t[k].wrong, &t[k].missed}) {
      std::vector<std::pair<int, std::string>> v;
      for (const auto& [name, n] : *m) v.emplace_back(-n, name);
      std::sort(v.begin(), v.end());
      std::printf("    %s:", m == &t[k].wrong ? "wrongly found" : "missed");
      for (int i = 0; i < top && i < static_cast<int>(v.size()); ++i) {
        std::printf("%s %s (%d)", i ? ";" : "", v[i].second.c_str(), -v[i].first);
      }
      std::printf("\n");
    }
  }
}

std::vector<Name> Predicted(const miner::Output& out, Kind kind) {
  std::vector<Name> names;
  auto add = [&](const std::vector<std::string>& list) {
    for (const auto& n : list) names.push_back(Words(n, kind));
  };
  if (kind == kPeople) add(out.People);
  if (kind == kOrg) add(out.Org);
  if (kind == kPlaces) {
    add(out.Countries);
    add(out.Geo);
  }
  return names;
}

// Our RT labels: "## url", then "лицо: a/b; c" lines.
std::map<std::string, std::array<std::vector<Gold>, kKinds>> ReadLabels(const std::string& path) {
  std::map<std::string, std::array<std::vector<Gold>, kKinds>> docs;
  std::ifstream in(path);
  std::string line;
  std::string url;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      url = line.substr(3);
      docs[url];
      continue;
    }
    if (line.empty() || line[0] == '#' || url.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string label = line.substr(0, colon);
    Kind kind;
    if (label == "лицо")
      kind = kPeople;
    else if (label == "орг")
      kind = kOrg;
    else if (label == "страна" || label == "гео")
      kind = kPlaces;
    else
      continue;
    std::string rest = line.substr(colon + 1);
    std::size_t i = 0;
    while (i < rest.size()) {
      const std::size_t j = std::min(rest.find(';', i), rest.size());
      const std::string item = rest.substr(i, j - i);
      Gold g;
      std::size_t a = 0;
      while (a <= item.size()) {
        const std::size_t b = std::min(item.find('/', a), item.size());
        Name n = Words(item.substr(a, b - a), kind);
        if (!n.empty()) g.push_back(std::move(n));
        a = b + 1;
      }
      if (!g.empty()) docs[url][kind].push_back(std::move(g));
      i = j + 1;
    }
  }
  return docs;
}

int Main(int argc, char** argv) {
  std::string shared = "../shared/data", data = "data", model_path, names = "all";
  std::string labels_dir = "tools/data/eval";
  std::string mapping = "both";
  bool validation = false;
  int fold = 0;
  bool documents = false;
  int top = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string v = argv[i];
    auto next = [&] { return FlagValue(argc, argv, i); };
    if (v == "--shared")
      shared = next();
    else if (v == "--data")
      data = next();
    else if (v == "--model")
      model_path = next();
    else if (v == "--names")
      names = next();
    else if (v == "--top")
      top = std::stoi(next());
    else if (v == "--labels")
      labels_dir = next();
    else if (v == "--mapping")
      mapping = next();
    else if (v == "--set")
      validation = next() == "validation";
    else if (v == "--fold")
      fold = std::stoi(next());
    else if (v == "--documents")
      documents = true;
    else
      throw std::runtime_error("unknown argument " + v);
  }
  if (model_path.empty()) model_path = data + "/ner.gz";
  if (mapping != "reader" && mapping != "labels" && mapping != "both") {
    throw std::runtime_error("unknown mapping " + mapping);
  }

  const word::forms::Index forms = word::forms::Index::Build(ReadFile(data + "/forms.gz"));
  std::string duplicate;
  auto schema =
      word::SchemaIndex::Build(ReadFile(data + "/schema.gz"), word::CurrentYear(), &duplicate);
  if (!schema) throw std::runtime_error("double schema key: " + duplicate);
  const geo::Store gazetteer = geo::Store::Build(ReadFile(data + "/geo.gz"));
  const lexora::ner::Model model = lexora::ner::Model::Build(ReadFile(model_path));

  miner::Analysers analysers;
  analysers.categories = [](std::string_view, std::vector<miner::CatRecord>*) {
    return util::Status::Ok();
  };
  analysers.sentiment = analysers.categories;
  analysers.language = [](std::string_view) { return std::string("ru"); };
  const lexora::ner::Namer namer(model, forms, word::Schema(*schema), gazetteer);
  auto m = miner::Miner::New(forms, word::Schema(*schema), analysers);
  if (names == "all") {
    m->WithNames(
        std::make_shared<lexora::ner::Finder>(model, forms, word::Schema(*schema), gazetteer));
  }
  auto analyse = [&](const std::string& title, const std::string& content) {
    miner::Input in;
    in.Name = title;
    in.Content = content;
    miner::Output out;
    if (!m->Process(in, &out).ok()) throw std::runtime_error("analysis failed");
    return out;
  };

  std::vector<Document> hand, silver;
  ReadCorpora(shared, &hand, &silver);
  auto measure = [&](bool reader) {
    Tally held[kKinds];
    std::map<std::string, std::pair<std::array<Tally, kKinds>, std::size_t>> by_source;
    std::size_t docs = 0;
    for (const auto& d : hand) {
      if (validation ? HeldOut(d.id) || !Validation(d.id, fold) : !HeldOut(d.id)) continue;
      ++docs;
      auto& [source_tally, source_docs] = by_source[d.source];
      ++source_docs;
      const miner::Output out = analyse("", d.text);
      std::vector<Gold> gold[kKinds];
      auto label = [&](const Entity& e) {
        Kind k = e.type == Type::kPerson ? kPeople : e.type == Type::kOrganisation ? kOrg : kPlaces;
        const std::string_view text = std::string_view(d.text).substr(e.begin, e.end - e.begin);
        Name n = Words(text, k);
        if (reader && k == kOrg && !namer.SchemaName(n, {"=страна", "=гео"}, nullptr).empty()) {
          k = kPlaces;
          n = Words(text, k);
        }
        if (n.empty()) return;
        Gold g{std::move(n)};
        if (reader && k != kPeople) {
          // The name without the lower-case words that describe it: "компании
          // Harles und Jentzsch" is Harles und Jentzsch to a reader.
          std::vector<lexora::ner::Word> words;
          lexora::ner::Split(text, words);
          std::size_t i = 0;
          while (i < words.size() &&
                 (words[i].flags & (lexora::ner::kLower | lexora::ner::kPunct)) != 0 &&
                 (words[i].flags & lexora::ner::kQuoted) == 0) {
            ++i;
          }
          if (i > 0 && i < words.size()) {
            Name bare = Words(text.substr(words[i].begin), k);
            if (!bare.empty()) g.push_back(std::move(bare));
          }
          // The quoted name after a descriptor in capitals: "ОАО «Газпром»"
          // is Газпром to a reader.
          while (i < words.size() && (words[i].flags & lexora::ner::kQuoted) == 0 &&
                 (words[i].flags & (lexora::ner::kUpper | lexora::ner::kPunct)) != 0) {
            ++i;
          }
          std::size_t j = i;
          while (j < words.size() && (words[j].flags & lexora::ner::kQuoted) != 0) ++j;
          const bool last = j == words.size() || (j + 1 == words.size() &&
                                                  (words[j].flags & lexora::ner::kPunct) != 0);
          if (i > 0 && j > i && last && (words[0].flags & lexora::ner::kQuoted) == 0) {
            Name quoted =
                Words(text.substr(words[i].begin, words[j - 1].end - words[i].begin), k);
            if (!quoted.empty() && !Same(quoted, g.back())) g.push_back(std::move(quoted));
          }
        }
        gold[k].push_back(std::move(g));
      };
      for (const auto& e : d.entities) label(e);
      if (reader) {
        for (const auto& e : d.nested) label(e);
      }
      for (int k = 0; k < kKinds; ++k) {
        Canonical(namer, gold[k], static_cast<Kind>(k));
        std::string log;
        Score(Predicted(out, static_cast<Kind>(k)), gold[k], static_cast<Kind>(k), held[k]);
        Score(Predicted(out, static_cast<Kind>(k)), gold[k], static_cast<Kind>(k),
              source_tally[k], documents ? &log : nullptr);
        if (documents) std::printf("document %s %s:%s\n", d.id.c_str(), kKindNames[k], log.c_str());
      }
    }
    const std::string set = validation ? "validation" : "held-out";
    const std::string how = std::string(" (") + (reader ? "reader" : "labels") + " mapping)";
    Report(set + " factRuEval and UNER" + how, held, docs, top);
    for (const auto& [source, tally] : by_source) {
      Tally t[kKinds];
      for (int k = 0; k < kKinds; ++k) t[k] = tally.first[k];
      Report(set + " " + source + how, t, tally.second, top);
    }
  };
  if (mapping != "labels") measure(true);
  if (mapping != "reader") measure(false);
  if (validation) return 0;

  // The RT articles, when the corpus is there.
  std::map<std::string, std::pair<std::string, std::string>> rt;
  {
    std::ifstream in(shared + "/topics/rt-sections/rt_sections.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      const auto j = nlohmann::json::parse(line);
      rt[j.value("url", "")] = {j.value("title", ""),
                                j.value("summary", "") + " . " + j.value("text", "")};
    }
  }
  for (const char* set : {"labels.txt", "labels-fresh.txt"}) {
    const auto labels = ReadLabels(labels_dir + "/" + set);
    Tally t[kKinds];
    std::size_t n = 0;
    for (auto [url, gold] : labels) {
      const auto it = rt.find(url);
      if (it == rt.end()) continue;
      ++n;
      const miner::Output out = analyse(it->second.first, it->second.second);
      for (int k = 0; k < kKinds; ++k) {
        Canonical(namer, gold[k], static_cast<Kind>(k));
        Score(Predicted(out, static_cast<Kind>(k)), gold[k], static_cast<Kind>(k), t[k]);
      }
    }
    if (n > 0) Report(std::string("RT ") + set, t, n, top);
  }
  return 0;
}

}  // namespace
}  // namespace lexora::tools::ner

int main(int argc, char** argv) {
  try {
    return lexora::tools::ner::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lexora_ner_eval: %s\n", e.what());
    return 1;
  }
}
