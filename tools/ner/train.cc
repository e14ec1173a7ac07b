// Trains the name tagger's model (ner/model.h) and writes its text.
//
//   lexora_ner_train --shared ../shared/data --data data --out FILE [--epochs N]
//                    [--foreign tools/data/lists/first-names-foreign.txt] [--trial FILE]
//                    [--org-heads tools/data/lists/org-heads.txt] [--fold 0-3]
//
// A structured averaged perceptron over BIO tags, written here: the
// training is a few dozen lines, the model must be read by the service's own
// inference code with the same features, and every step is deterministic (a
// fixed visiting order, no threads), so the same inputs give the same bytes.
// Training data: the hand-labelled factRuEval and UNER documents that the
// held-out rule (corpus.h) leaves in, and the WikiNER sample (silver) less
// the runs of words that hold one of its other names (MISC). The
// lexicon: the name lists under ../shared/data/ner/lists, the gazetteer, the
// schema's people, organisations, places and countries, and our lists of
// foreign first names and of the nouns that head organisations' names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "ner/model.h"
#include "ner/words.h"
#include "res/lines.h"
#include "tools/ner/corpus.h"
#include "word/forms.h"
#include "word/schema.h"

namespace lexora::tools::ner {
namespace {

// Calls row(line) with each line of a table's text after its header line.
template <class Row>
void ForEachRow(std::string_view text, Row&& row) {
  bool header = true;
  res::ForEachLine(text, [&](std::string_view line) {
    if (header) {
      header = false;
      return;
    }
    row(line);
  });
}

using namespace lexora::ner;  // NOLINT

struct Args {
  std::string shared = "../shared/data";
  std::string data = "data";
  std::string out;
  std::string trial;  // where the model trained without the validation documents goes
  std::string foreign = "tools/data/lists/first-names-foreign.txt";
  std::string org_heads = "tools/data/lists/org-heads.txt";
  int epochs = 6;
  int fold = 0;  // the validation quarter (corpus.h) the trial model leaves out
};

std::vector<std::string> SplitTabs(std::string_view line, char sep) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    const std::size_t j = line.find(sep, i);
    out.emplace_back(line.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}

std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> out;
  std::vector<std::string_view> fields;
  res::SplitFields(s, fields);
  for (auto f : fields) out.emplace_back(f);
  return out;
}

using Lexicon = std::map<std::string, std::uint32_t>;

void AddForm(Lexicon& lex, std::string_view form, std::uint32_t classes) {
  const std::string lower = Lower(form);
  if (lower.empty()) return;
  lex[lower] |= classes;
}

// An OpenCorpora list: lemma, gender, nominative forms, all forms, tag.
void ReadOpenCorpora(const std::string& path, std::uint32_t classes, bool genders, Lexicon& lex) {
  const std::string text = ReadFile(path);
  ForEachRow(text, [&](std::string_view line) {
    const auto f = SplitTabs(line, '\t');
    if (f.size() < 4) return;
    std::uint32_t c = classes;
    if (genders) {
      const bool femn = f[1].find("femn") != std::string::npos;
      const bool masc = f[1].find("masc") != std::string::npos;
      if (femn && !masc) c |= kFemale;
      if (masc && !femn) c |= kMale;
    }
    AddForm(lex, f[0], c);
    for (const auto& w : Words(f[3])) AddForm(lex, w, c);
  });
}

Lexicon BuildLexicon(const Args& a, std::string_view forms_text, std::string_view schema_text,
                     std::string_view geo_text) {
  Lexicon lex;
  const std::string lists = a.shared + "/ner/lists";
  ReadOpenCorpora(lists + "/opencorpora-az/first_names.tsv", kFirstName, true, lex);
  ReadOpenCorpora(lists + "/opencorpora-az/surnames.tsv", kSurname, false, lex);
  ReadOpenCorpora(lists + "/opencorpora-az/patronymics.tsv", kPatronymic, false, lex);
  ReadOpenCorpora(lists + "/opencorpora-az/geo_names.tsv", kGeoName, false, lex);
  ReadOpenCorpora(lists + "/opencorpora-az/org_names.tsv", kOrgName, false, lex);
  {
    // First names with counts: the frequent ones.
    const std::string text = ReadFile(lists + "/russiannames/first_names.tsv");
    ForEachRow(text, [&](std::string_view line) {
      const auto f = SplitTabs(line, '\t');
      if (f.size() < 3) return;
      if (std::atol(f[2].c_str()) < 20) return;
      std::uint32_t c = kFirstName;
      if (f[1] == "m") c |= kMale;
      if (f[1] == "f") c |= kFemale;
      AddForm(lex, f[0], c);
    });
  }
  {
    const std::string text = ReadFile(lists + "/hflabs-city/city.csv");
    ForEachRow(text, [&](std::string_view line) {
      // The address may be quoted with commas inside: count from the end.
      const auto f = SplitTabs(line, ',');
      if (f.size() < 24) return;
      const std::string& city = f[f.size() - 15];
      const std::string& region = f[f.size() - 19];
      for (const auto& name : {city, region}) {
        const auto w = Words(name);
        if (w.size() == 1) AddForm(lex, w[0], kTown);
      }
    });
  }
  res::ForEachLine(geo_text, [&](std::string_view line) {
    const auto w = Words(line);
    if (w.size() == 3 && w[0].find('_') == std::string::npos) AddForm(lex, w[0], kGazetteer);
  });
  {
    // Foreign first names: "м" or "ж", then names separated by commas.
    const std::string text = ReadFile(a.foreign);
    res::ForEachLine(text, [&](std::string_view line) {
      if (line.empty() || line[0] == '#') return;
      const auto w = Words(line);
      if (w.size() < 2) return;
      const std::uint32_t g = w[0] == "ж"   ? std::uint32_t{kFemale}
                              : w[0] == "м" ? std::uint32_t{kMale}
                                            : 0u;
      for (std::size_t i = 1; i < w.size(); ++i) {
        std::string name = w[i];
        while (!name.empty() && (name.back() == ',' || name.back() == ';')) name.pop_back();
        AddForm(lex, name, kForeignName | kFirstName | g);
      }
    });
  }
  {
    // Nouns that head an organisation's name, words split at spaces, with
    // all their forms: the tagger asks for the class of a form alone.
    const std::string text = ReadFile(a.org_heads);
    std::set<std::string> heads;
    res::ForEachLine(text, [&](std::string_view line) {
      if (line.empty() || line[0] == '#') return;
      for (const auto& w : Words(line)) {
        AddForm(lex, w, kOrgHead);
        heads.insert(Lower(w));
      }
    });
    std::vector<std::string_view> fields;
    res::ForEachLine(forms_text, [&](std::string_view line) {
      res::SplitFields(line, fields);
      if (fields.empty() || heads.count(Lower(fields[0])) == 0) return;
      for (const auto f : fields) AddForm(lex, f, kOrgHead);
    });
  }
  // The schema: words of its people's names, one-word organisations, places
  // and countries.
  res::ForEachLine(schema_text, [&](std::string_view line) {
    const auto w = Words(line);
    if (w.size() < 2) return;
    std::uint32_t c = 0;
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (w[i] == "=лицо") c |= kKnownPerson;
      if (w[i] == "=орг") c |= kKnownOrg;
      if (w[i] == "=гео") c |= kKnownPlace;
      if (w[i] == "=страна") c |= kCountry;
    }
    if (c == 0) return;
    const auto parts = SplitTabs(w[0], '_');
    if (c & kKnownPerson) {
      for (const auto& p : parts) {
        if (!p.empty() && p[0] != '=' && p[0] != '$') AddForm(lex, p, kKnownPerson);
      }
      for (std::size_t i = 1; i < w.size(); ++i) {
        if (w[i].size() < 2 || w[i][0] != '+') continue;
        for (const auto& p : SplitTabs(std::string_view(w[i]).substr(1), '_')) {
          if (!p.empty() && p[0] != '$') AddForm(lex, p, kKnownPerson);
        }
      }
    } else if (parts.size() == 1 && parts[0][0] != '=') {
      AddForm(lex, parts[0], c);
    }
  });
  return lex;
}

// One training sequence: the features and gold tags of an island.
struct Sequence {
  std::vector<std::uint32_t> feature_begin;  // per word, into features; one past the end too
  std::vector<std::uint32_t> features;       // dense feature ids
  std::vector<std::uint8_t> gold;
};

std::vector<std::uint8_t> GoldTags(const Document& d, const std::vector<Word>& words) {
  std::vector<std::uint8_t> tags(words.size(), kO);
  std::size_t e = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    while (e < d.entities.size() && d.entities[e].end <= words[i].begin) ++e;
    if (e == d.entities.size()) break;
    const Entity& x = d.entities[e];
    if (words[i].end <= x.begin) continue;
    const std::uint8_t b = x.type == Type::kPerson         ? kBPer
                           : x.type == Type::kOrganisation ? kBOrg
                                                           : kBLoc;
    const bool inside = i > 0 && words[i - 1].end > x.begin && tags[i - 1] != kO;
    tags[i] = inside ? b + 1 : b;
  }
  return tags;
}

struct Trainer {
  std::unordered_map<std::uint64_t, std::uint32_t> ids;  // feature hash -> dense id
  std::vector<std::uint64_t> keys;                       // dense id -> hash
  std::vector<std::array<float, kTags>> w;
  std::vector<std::array<double, kTags>> u;  // the updates weighted by their step
  std::array<std::array<float, kTags>, kTags + 1> tw{};
  std::array<std::array<double, kTags>, kTags + 1> tu{};
  std::uint64_t c = 1;
};

// Trains the weights over the documents and returns their text: the
// transition (T) and feature weight (W) records.
std::string TrainWeights(const std::vector<const Document*>& train, const Model& lexicon_model,
                         const word::forms::Index& forms, int epochs) {
  // Features of every island of every training document; features seen once
  // are dropped.
  std::unordered_map<std::uint64_t, std::uint32_t> counts;
  struct Raw {
    std::vector<std::vector<std::uint64_t>> features;
    std::vector<std::uint8_t> gold;
    bool hand = false;
  };
  std::vector<Raw> raws;
  std::vector<Word> words;
  std::vector<std::uint32_t> classes;
  std::vector<std::pair<std::size_t, std::size_t>> islands;
  std::vector<std::uint64_t> f;
  for (const Document* d : train) {
    Split(d->text, words);
    Annotate(lexicon_model, &forms, words, classes);
    const auto gold = GoldTags(*d, words);
    Islands(words, islands);
    for (const auto& [from, to] : islands) {
      // WikiNER's other names (works, events, languages) are neither
      // outside every name nor one of the three types: an island that
      // holds one teaches nothing sure, and is left out.
      if (std::any_of(d->misc.begin(), d->misc.end(), [&](const Entity& m) {
            return m.begin < words[to - 1].end && words[from].begin < m.end;
          })) {
        continue;
      }
      Raw r;
      r.hand = d->source != "wikiner";
      for (std::size_t i = from; i < to; ++i) {
        Features(words, classes, i, f);
        for (auto x : f) ++counts[x];
        r.features.push_back(f);
        std::uint8_t g = gold[i];
        if (i == from && (g == kIPer || g == kIOrg || g == kILoc)) --g;
        r.gold.push_back(g);
      }
      raws.push_back(std::move(r));
    }
  }
  Trainer t;
  std::vector<Sequence> seqs;
  std::vector<bool> seq_hand;
  for (auto& r : raws) {
    Sequence s;
    for (const auto& fs : r.features) {
      s.feature_begin.push_back(static_cast<std::uint32_t>(s.features.size()));
      for (auto x : fs) {
        if (counts[x] < 2) continue;
        auto [it, fresh] = t.ids.emplace(x, static_cast<std::uint32_t>(t.keys.size()));
        if (fresh) t.keys.push_back(x);
        s.features.push_back(it->second);
      }
    }
    s.feature_begin.push_back(static_cast<std::uint32_t>(s.features.size()));
    s.gold = std::move(r.gold);
    seq_hand.push_back(r.hand);
    seqs.push_back(std::move(s));
  }
  raws.clear();
  t.w.assign(t.keys.size(), {});
  t.u.assign(t.keys.size(), {});
  std::fprintf(stderr, "sequences: %zu, features: %zu\n", seqs.size(), t.keys.size());

  // Hand-labelled sequences twice per epoch: they are the style of news.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < seqs.size(); ++i) {
    order.push_back(i);
    if (seq_hand[i]) order.push_back(i);
  }
  std::uint64_t rng = 0x9E3779B97F4A7C15ull;
  std::vector<float> em;
  std::vector<std::uint8_t> pred;
  for (int epoch = 0; epoch < epochs; ++epoch) {
    for (std::size_t i = order.size(); i > 1; --i) {
      rng = rng * 6364136223846793005ull + 1442695040888963407ull;
      std::swap(order[i - 1], order[(rng >> 33) % i]);
    }
    std::size_t wrong = 0, total = 0;
    for (const std::size_t k : order) {
      const Sequence& s = seqs[k];
      const std::size_t n = s.gold.size();
      em.assign(n * kTags, 0.0f);
      for (std::size_t i = 0; i < n; ++i) {
        for (std::uint32_t j = s.feature_begin[i]; j < s.feature_begin[i + 1]; ++j) {
          const auto& wf = t.w[s.features[j]];
          for (int x = 0; x < kTags; ++x) em[i * kTags + x] += wf[x];
        }
      }
      pred.assign(n, 0);
      Viterbi(em, n, t.tw, pred.data());
      const double cf = static_cast<double>(t.c);
      for (std::size_t i = 0; i < n; ++i) {
        ++total;
        const int g = s.gold[i], p = pred[i];
        const int gp = i == 0 ? kStart : s.gold[i - 1];
        const int pp = i == 0 ? kStart : pred[i - 1];
        if (g != p) {
          ++wrong;
          for (std::uint32_t j = s.feature_begin[i]; j < s.feature_begin[i + 1]; ++j) {
            const std::uint32_t id = s.features[j];
            t.w[id][g] += 1;
            t.w[id][p] -= 1;
            t.u[id][g] += cf;
            t.u[id][p] -= cf;
          }
        }
        if (g != p || gp != pp) {
          t.tw[gp][g] += 1;
          t.tw[pp][p] -= 1;
          t.tu[gp][g] += cf;
          t.tu[pp][p] -= cf;
        }
      }
      ++t.c;
    }
    std::fprintf(stderr, "epoch %d: %.4f of training words wrong\n", epoch + 1,
                 static_cast<double>(wrong) / static_cast<double>(std::max<std::size_t>(total, 1)));
  }

  // Averaged weights in thousandths; features whose weights all round to 0
  // are left out. Sorted by hash, so the text is the same every run.
  const double cd = static_cast<double>(t.c);
  auto scaled = [&](float w, double u) {
    return static_cast<long>(std::lround((static_cast<double>(w) - u / cd) * 1000.0));
  };
  std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted;
  for (std::uint32_t id = 0; id < t.keys.size(); ++id) sorted.emplace_back(t.keys[id], id);
  std::sort(sorted.begin(), sorted.end());
  std::ostringstream out;
  for (int from = 0; from <= kTags; ++from) {
    out << "T " << from;
    for (int x = 0; x < kTags; ++x) out << ' ' << scaled(t.tw[from][x], t.tu[from][x]);
    out << '\n';
  }
  char hex[32];
  for (const auto& [key, id] : sorted) {
    long v[kTags];
    bool any = false;
    for (int x = 0; x < kTags; ++x) {
      v[x] = scaled(t.w[id][x], t.u[id][x]);
      any |= v[x] != 0;
    }
    if (!any) continue;
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
    out << "W " << hex;
    for (int x = 0; x < kTags; ++x) out << ' ' << v[x];
    out << '\n';
  }
  return out.str();
}

// The least score of a kept name of each type, chosen on the validation
// documents: the one that gives the best F1 of the tagger's names, a name
// right when a labelled name of its type (outermost or inside another)
// holds it.
std::array<long, 3> ChooseThresholds(const Model& model, const word::forms::Index& forms,
                                     const std::vector<const Document*>& docs) {
  const Tagger tagger(model, forms);
  std::array<std::vector<std::pair<float, bool>>, 3> scored;
  std::array<std::size_t, 3> labelled{};
  std::vector<Word> words;
  std::vector<Span> spans;
  std::vector<float> scores;
  for (const Document* d : docs) {
    for (const Entity& e : d->entities) ++labelled[static_cast<int>(e.type)];
    tagger.TagScored(d->text, words, spans, scores);
    for (std::size_t i = 0; i < spans.size(); ++i) {
      bool right = false;
      for (const auto* list : {&d->entities, &d->nested}) {
        for (const Entity& e : *list) {
          right |= e.type == spans[i].type && e.begin <= spans[i].begin && spans[i].end <= e.end;
        }
      }
      scored[static_cast<int>(spans[i].type)].emplace_back(scores[i], right);
    }
  }
  std::array<long, 3> out{};
  for (int t = 0; t < 3; ++t) {
    auto& v = scored[t];
    std::sort(v.begin(), v.end());
    // Dropping the k lowest: F1 = 2 right kept / (kept + labelled).
    constexpr double kBeta2 = 1.0;
    std::size_t right = 0;
    for (const auto& x : v) right += x.second;
    double best = -1;
    std::size_t best_k = 0;
    for (std::size_t k = 0; k <= v.size(); ++k) {
      if (k == 0 || v[k - 1].first != (k < v.size() ? v[k].first : 1e30f)) {
        const double f1 = (1 + kBeta2) * static_cast<double>(right) /
                          (static_cast<double>(v.size() - k) + kBeta2 * static_cast<double>(labelled[t]));
        if (f1 > best + 1e-9) {
          best = f1;
          best_k = k;
        }
      }
      if (k < v.size()) right -= v[k].second;
    }
    out[t] = best_k == 0 ? std::numeric_limits<int>::min()
                         : static_cast<long>(std::lround(v[best_k - 1].first)) + 1;
    std::fprintf(stderr, "type %d: %zu names of %zu dropped below %ld, F1 %.3f\n", t, best_k,
                 v.size(), out[t], best);
  }
  return out;
}

int Main(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string v = argv[i];
    auto next = [&] { return FlagValue(argc, argv, i); };
    if (v == "--shared")
      a.shared = next();
    else if (v == "--data")
      a.data = next();
    else if (v == "--out")
      a.out = next();
    else if (v == "--epochs")
      a.epochs = std::stoi(next());
    else if (v == "--foreign")
      a.foreign = next();
    else if (v == "--org-heads")
      a.org_heads = next();
    else if (v == "--trial")
      a.trial = next();
    else if (v == "--fold")
      a.fold = std::stoi(next());
    else
      throw std::runtime_error("unknown argument " + v);
  }
  if (a.out.empty()) throw std::runtime_error("--out is required");

  const std::string forms_text = ReadFile(a.data + "/forms.gz");
  const word::forms::Index forms = word::forms::Index::Build(forms_text);
  const std::string schema_text = ReadFile(a.data + "/schema.gz");
  const std::string geo_text = ReadFile(a.data + "/geo.gz");
  const Lexicon lex = BuildLexicon(a, forms_text, schema_text, geo_text);

  std::ostringstream lex_text;
  for (const auto& [form, classes] : lex) lex_text << "L " << form << ' ' << classes << '\n';
  // A model holding only the lexicon serves the annotation of the corpora.
  const Model lexicon_model = Model::Build(lex_text.str());

  std::vector<Document> hand, silver;
  ReadCorpora(a.shared, &hand, &silver);
  std::vector<const Document*> train;
  std::size_t held = 0;
  for (const auto& d : hand) {
    if (HeldOut(d.id)) {
      ++held;
    } else {
      train.push_back(&d);
    }
  }
  for (const auto& d : silver) train.push_back(&d);
  std::fprintf(stderr, "documents: %zu hand-labelled (%zu held out), %zu silver\n", hand.size(),
               held, silver.size());

  // The score thresholds: a model trained without the validation quarter of
  // the hand-labelled training documents tags them.
  std::vector<const Document*> fit, validation;
  for (const Document* d : train) {
    (d->source != "wikiner" && Validation(d->id, a.fold) ? validation : fit).push_back(d);
  }
  std::fprintf(stderr, "choosing thresholds on %zu validation documents\n", validation.size());
  const std::string trial_text = TrainWeights(fit, lexicon_model, forms, a.epochs) + lex_text.str();
  const Model trial = Model::Build(trial_text);
  const auto thresholds = ChooseThresholds(trial, forms, validation);
  if (!a.trial.empty()) {
    // The trial model with its thresholds: what the merge rules are
    // measured with on the validation documents (lexora_ner_eval --set).
    std::ofstream out(a.trial, std::ios::binary);
    for (int t = 0; t < 3; ++t) {
      if (thresholds[t] != std::numeric_limits<int>::min()) out << "S " << t << ' ' << thresholds[t] << '\n';
    }
    out << trial_text;
    if (!out) throw std::runtime_error("cannot write " + a.trial);
  }

  const std::string weights = TrainWeights(train, lexicon_model, forms, a.epochs);
  std::ofstream out(a.out, std::ios::binary);
  out << "# the name tagger's model: transitions (T), score thresholds (S), lexicon (L), "
         "feature weights (W); built by tools/ner\n";
  const std::size_t w_at = weights.find("\nW ");
  out << weights.substr(0, w_at + 1);
  for (int t = 0; t < 3; ++t) {
    if (thresholds[t] != std::numeric_limits<int>::min()) out << "S " << t << ' ' << thresholds[t] << '\n';
  }
  out << lex_text.str() << weights.substr(w_at + 1);
  if (!out) throw std::runtime_error("cannot write " + a.out);
  std::fprintf(stderr, "model: %zu lexicon forms\n", lex.size());
  return 0;
}

}  // namespace
}  // namespace lexora::tools::ner

int main(int argc, char** argv) {
  try {
    return lexora::tools::ner::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lexora_ner_train: %s\n", e.what());
    return 1;
  }
}
