#ifndef LEXORA_BENCH_MINER_SYNTHETIC_H_
#define LEXORA_BENCH_MINER_SYNTHETIC_H_

// Generated stand-ins of realistic size for the forms dictionary, the schema
// and Russian news text, until benchmarks run on the real resources.
//   forms:  60 000 lemmas with 6 forms each (360 000 forms)
//   schema: 40 000 one-word keys (a quarter of them places, people,
//           organisations or countries), 15 000 two-word and 3 000 three-word
//           phrases, 200 generic keys with templates
//   text:   words drawn with a Zipf-like law from the forms, commas, and a
//           sentence end every 8 to 20 words

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "word/forms.h"
#include "word/schema.h"

namespace lexora::bench {

struct Synthetic {
  std::string forms;
  std::string schema;
  std::vector<std::string> lemmas;
  std::vector<std::string> words;  // every form

  static const Synthetic& Get() {
    static const Synthetic s;
    return s;
  }

  // About `bytes` of text.
  std::string Document(std::size_t bytes, unsigned seed) const {
    std::mt19937 rng(seed);
    // Rank r drawn with weight ~ 1/r.
    std::uniform_real_distribution<double> u(0, 1);
    std::uniform_int_distribution<int> sentence(8, 20);
    std::string out;
    int left = sentence(rng);
    const double n = static_cast<double>(words.size());
    while (out.size() < bytes) {
      auto rank = static_cast<std::size_t>(std::pow(n, u(rng))) - 1;
      out += words[rank % words.size()];
      if (--left == 0) {
        out += ". ";
        left = sentence(rng);
      } else {
        out += rng() % 9 == 0 ? ", " : " ";
      }
    }
    return out;
  }

 private:
  Synthetic() {
    std::mt19937 rng(42);
    const std::string letters[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "к", "л",
                                   "м", "н", "о", "п", "р", "с", "т", "у", "ф", "х", "ш",
                                   "ы", "я"};
    const std::string endings[] = {"", "а", "ы", "е", "у", "ой", "ом", "ами"};
    auto word = [&] {
      std::string w;
      int len = 3 + static_cast<int>(rng() % 6);
      for (int i = 0; i < len; ++i) w += letters[rng() % 24];
      return w;
    };
    for (int i = 0; i < 60000; ++i) {
      std::string lemma = word();
      lemmas.push_back(lemma);
      forms += lemma;
      words.push_back(lemma);
      for (int e = 1; e < 6; ++e) {
        std::string f = lemma + endings[e];
        forms += " " + f;
        words.push_back(f);
      }
      forms += "\n";
    }
    // Frequent words first, so that the Zipf draw hits common lemmas.
    std::shuffle(words.begin(), words.end(), rng);
    const char* kinds[] = {"=гео", "=лицо", "=орг", "=страна"};
    std::vector<bool> used(lemmas.size());
    for (std::size_t i = 0; i < 40000; ++i) {
      if (used[i]) continue;
      used[i] = true;
      schema += lemmas[i] + " +" + lemmas[i];
      if (i % 4 == 0) schema += std::string(" ") + kinds[i / 4 % 4];
      schema += "\n";
    }
    for (int i = 0; i < 15000; ++i) {
      const auto& a = lemmas[rng() % lemmas.size()];
      const auto& b = lemmas[rng() % lemmas.size()];
      schema += a + "_" + b + " +" + a + "_" + b + (i % 5 == 0 ? " =орг" : "") + "\n";
    }
    for (int i = 0; i < 3000; ++i) {
      const auto& a = lemmas[rng() % lemmas.size()];
      const auto& b = lemmas[rng() % lemmas.size()];
      const auto& c = lemmas[rng() % lemmas.size()];
      schema += a + "_" + b + "_" + c + " +" + a + "_" + b + "_" + c + "\n";
    }
    for (int i = 0; i < 200; ++i) {
      schema += std::string(kinds[i % 4]) + "_" + lemmas[rng() % lemmas.size()] +
                " +$1_$2 =гео\n";
    }
    // Phrases may repeat by chance; keep the first definition of each key.
    std::string unique;
    std::unordered_set<std::string> keys;
    std::size_t pos = 0;
    while (pos < schema.size()) {
      std::size_t end = schema.find('\n', pos);
      std::string line = schema.substr(pos, end - pos);
      if (keys.insert(line.substr(0, line.find(' '))).second) unique += line + "\n";
      pos = end + 1;
    }
    schema = std::move(unique);
  }
};

// The forms dictionary and schema built from the synthetic texts, once.
struct SyntheticStores {
  word::forms::Index forms;
  std::unique_ptr<word::SchemaIndex> index;
  word::Schema schema;
  SyntheticStores() {
    const auto& s = Synthetic::Get();
    forms = word::forms::Index::Build(s.forms);
    std::string duplicate;
    index = word::SchemaIndex::Build(s.schema, 2026, &duplicate);
    schema = word::Schema(*index);
  }
  static const SyntheticStores& Get() {
    static const SyntheticStores stores;
    return stores;
  }
};

}  // namespace lexora::bench

#endif  // LEXORA_BENCH_MINER_SYNTHETIC_H_
