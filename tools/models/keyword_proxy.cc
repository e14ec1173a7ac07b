// Measures, without a reader, how well the first keywords of the analysis
// name what a news article is about: the share of the first 3, 5 and 10
// keywords that the article's own summary holds (RT: the analysis then reads
// the title and the body without the summary) or its title (RIA and Lenta.ru
// crime: the analysis then reads the body alone), each target read by the
// same keyword search with nothing left out. Only the training articles of
// the split are read, so a rule chosen with this never sees a held-out one.
//
//   lexora_keyword_proxy [--shared DIR] [--df FILE] [--names all|schema]
//                        [--every N] [--threads N] [--list FILE] [--half H]
//                        [--whole]
//
// --shared   the shared data folder (default ../shared/data)
// --df       a keyword-frequency text (plain, the format of word/keyword_df.h)
//            in place of the one compiled in, to compare marks
// --names    the name lists of the analysis, as the service's option
//            (default all)
// --every    read the training articles at places 0, N, 2N, ... of each
//            source and rubric (default 1: all)
// --threads  articles analysed at once (default 4)
// --list     write each article's source, place, first ten keywords and
//            target (JSON lines), for reading what a rule moves
// --half H   leave out the training articles whose text hash is H modulo 2
//            (0 or 1): with a table that lexora_models --df-half H counted
//            over them alone, no article measured is one the table counted
// --whole    analyse the whole article, the part that names its subject
//            included, for reading its keywords with --list (the shares
//            are then no measure)
//
// A share is counted of the keywords shown: an article with fewer than k
// keywords adds only those to the first k. The figures come out the same in
// every run.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/loaders.h"
#include "miner/miner.h"
#include "miner/resources.h"
#include "miner/state.h"
#include "text/tokenizer.h"
#include "tools/models/corpus.h"

namespace lexora::tools::models {
namespace {

constexpr double kHeldOutShare = 0.2;  // as lexora_models splits
constexpr std::size_t kDepths[] = {3, 5, 10};

struct Options {
  std::string shared = "../shared/data";
  std::string df;
  std::string names = "all";
  std::string list;
  std::size_t every = 1;
  unsigned threads = 4;
  int half = -1;  // -1: every training article
  bool whole = false;
};

// One article as the proxy reads it: what the analysis gets and the part
// that names its subject.
struct Article {
  std::string source, rubric;
  std::size_t place = 0;
  miner::Input input;
  std::string target;
};

// The training articles of a corpus at places 0, every, 2 * every, ... of
// each rubric in the order of the split's text hash (as --split-listing
// lists them), those of the text hash `half` modulo 2 left out; with
// `whole`, the analysis reads the whole article.
void Take(const Corpus& corpus, std::size_t every, int half, bool whole,
          std::vector<Article>& out) {
  std::map<std::string, std::vector<const Item*>> lists;
  for (const Item& item : corpus.items) {
    if (!item.held_out) lists[item.rubric].push_back(&item);
  }
  for (auto& [rubric, items] : lists) {
    std::sort(items.begin(), items.end(), [](const Item* a, const Item* b) {
      const std::uint64_t ha = Fnv1a(a->text), hb = Fnv1a(b->text);
      return ha != hb ? ha < hb : a->text < b->text;
    });
    for (std::size_t i = 0; i < items.size(); i += every) {
      if (half >= 0 && Fnv1a(items[i]->text) % 2 == static_cast<unsigned>(half)) continue;
      const std::string& text = items[i]->text;
      const std::size_t title = std::min(items[i]->title, text.size());
      const std::size_t after = std::min(title + 3, text.size());
      Article a{corpus.name, rubric, i, {}, {}};
      if (items[i]->summary > 0) {
        // RT: title . summary . body
        const std::size_t summary = std::min(items[i]->summary, text.size() - after);
        a.input.Name = text.substr(0, title);
        a.input.Content = text.substr(std::min(after + summary + 3, text.size()));
        a.target = text.substr(after, summary);
      } else {
        a.input.Content = text.substr(after);
        a.target = text.substr(0, title);
      }
      if (whole) {
        a.input.Name = text.substr(0, title);
        a.input.Content = text.substr(after);
      }
      out.push_back(std::move(a));
    }
  }
}

// The keywords the search finds in a text, none left out.
std::set<std::string> Keywords(const miner::Resources& r, const std::string& text) {
  std::set<std::string> out;
  auto made = text::Tokenizer::New(std::string_view(text));
  if (!made.tokenizer) return out;
  const word::Schema schema(r.schema);
  miner::State state(r.forms, schema);
  while (auto token = made.tokenizer->Token()) state.OnToken(*token);
  for (std::string& tag : state.Finish().Tags) out.insert(std::move(tag));
  return out;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "lexora_keyword_proxy: %s\n", message.c_str());
  return 1;
}

int Run(const Options& opt) {
  auto resources = std::make_shared<miner::Resources>();
  if (util::Status st = app::LoadResources(app::DefaultLoaders(), resources.get()); !st.ok()) {
    return Fail(st.message());
  }
  if (!opt.df.empty()) {
    std::string text;
    if (!ReadFile(opt.df, text)) return Fail("cannot read " + opt.df);
    resources->keyword_df = word::keyword_df::Table::Parse(text);
  }
  const std::string& s = opt.shared;
  ReadResult read[] = {ReadRt(s + "/topics/rt-sections/rt_sections.jsonl"),
                       ReadRia(s + "/topics/ria-news-topics/ria_news_topics.jsonl"),
                       ReadCrime(s + "/topics/lenta-crime-taiga/lenta_crime_taiga.jsonl")};
  std::vector<Article> articles;
  for (ReadResult& r : read) {
    if (!r.error.empty()) return Fail(r.error);
    HoldOut(r.corpus, kHeldOutShare);
    Take(r.corpus, std::max<std::size_t>(opt.every, 1), opt.half, opt.whole, articles);
  }

  std::shared_ptr<miner::Miner> miner = miner::Miner::New(resources);
  miner->WithWorkers(1);
  if (opt.names == "schema") miner->WithNames(nullptr);
  std::vector<std::vector<std::string>> shown(articles.size());
  std::vector<std::set<std::string>> targets(articles.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < std::max(opt.threads, 1u); ++t) {
    threads.emplace_back([&] {
      for (std::size_t i; (i = next++) < articles.size();) {
        miner::Output out;
        if (miner->Process(articles[i].input, &out).ok()) shown[i] = std::move(out.Tags);
        targets[i] = Keywords(*resources, articles[i].target);
      }
    });
  }
  for (std::thread& t : threads) t.join();

  // hits and shown keywords by group and depth; RT apart from the others,
  // whose target (a title) is shorter.
  std::map<std::string, std::array<std::pair<std::size_t, std::size_t>, 3>> figures;
  std::map<std::string, std::size_t> counted;
  std::string listing;
  for (std::size_t i = 0; i < articles.size(); ++i) {
    const std::string group = articles[i].source == "rt" ? "rt" : "ria+crime";
    ++counted[group];
    for (std::size_t d = 0; d < std::size(kDepths); ++d) {
      const std::size_t k = std::min(kDepths[d], shown[i].size());
      for (std::size_t j = 0; j < k; ++j) figures[group][d].first += targets[i].count(shown[i][j]);
      figures[group][d].second += k;
    }
    if (!opt.list.empty()) {
      const std::vector<std::string> first(
          shown[i].begin(), shown[i].begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, shown[i].size())));
      listing += nlohmann::json{{"source", articles[i].source},
                                {"rubric", articles[i].rubric},
                                {"place", articles[i].place},
                                {"keywords", first},
                                {"target", targets[i]}}
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                 "\n";
    }
  }
  std::printf("%-10s %8s %6s %6s %6s %6s\n", "articles", "of", "P@3", "P@5", "P@10", "shown@10");
  for (const auto& [group, depths] : figures) {
    std::printf("%-10s %8zu", group.c_str(), counted[group]);
    for (const auto& [hits, all] : depths) {
      std::printf(" %6.3f", all == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(all));
    }
    std::printf(" %6.2f\n", static_cast<double>(depths[2].second) / static_cast<double>(counted[group]));
  }
  if (!opt.list.empty()) {
    std::ofstream out(opt.list, std::ios::binary | std::ios::trunc);
    out << listing;
    if (!out) return Fail("cannot write " + opt.list);
  }
  return 0;
}

}  // namespace
}  // namespace lexora::tools::models

int main(int argc, char** argv) {
  lexora::tools::models::Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    std::string number, *value = nullptr;
    if (a == "--shared") value = &opt.shared;
    if (a == "--df") value = &opt.df;
    if (a == "--names") value = &opt.names;
    if (a == "--list") value = &opt.list;
    if (a == "--every" || a == "--threads" || a == "--half") value = &number;
    if (a == "--whole") {
      opt.whole = true;
      continue;
    }
    if (value == nullptr || i + 1 >= argc ||
        (a == "--names" && std::string_view(argv[i + 1]) != "all" &&
         std::string_view(argv[i + 1]) != "schema")) {
      std::fprintf(stderr,
                   "usage: lexora_keyword_proxy [--shared DIR] [--df FILE] [--names all|schema] "
                   "[--every N] [--threads N] [--list FILE] [--half H] [--whole]\n");
      return 2;
    }
    *value = argv[++i];
    if (a == "--every") opt.every = std::strtoul(number.c_str(), nullptr, 10);
    if (a == "--threads") opt.threads = static_cast<unsigned>(std::strtoul(number.c_str(), nullptr, 10));
    if (a == "--half") opt.half = number == "0" ? 0 : number == "1" ? 1 : -2;
    if (opt.half == -2) {
      std::fprintf(stderr, "lexora_keyword_proxy: --half takes 0 or 1\n");
      return 2;
    }
  }
  return lexora::tools::models::Run(opt);
}
