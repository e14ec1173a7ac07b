#ifndef LEXORA_BENCH_ARTICLES_H_
#define LEXORA_BENCH_ARTICLES_H_

// The RT articles of the shared data folder, which the benchmarks run on, and
// the cut of a text to a size at a character boundary.

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::bench {

struct Article {
  std::string title;
  std::string text;
};

// Every article in file order; none when the shared data folder is absent.
inline std::vector<Article> ReadArticles() {
  std::vector<Article> out;
  std::ifstream in(LEXORA_SHARED_DIR "/data/topics/rt-sections/rt_sections.jsonl",
                   std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const auto article = nlohmann::json::parse(line, nullptr, false);
    if (article.is_discarded()) continue;
    out.push_back({article.value("title", ""), article.value("text", "")});
  }
  return out;
}

// The first kb kilobytes of text (all of it when shorter), cut so that no
// UTF-8 character is split.
inline std::string_view CutKb(std::string_view text, int kb) {
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(kb) * 1024, text.size());
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

}  // namespace lexora::bench

#endif  // LEXORA_BENCH_ARTICLES_H_
