// Many threads read the stores at once, with no lock: every thread must see
// the answers one thread sees. Meant for the sanitizer builds (ASan, TSan).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "word/forms.h"
#include "word/stem.h"
#include "word/word_set.h"

namespace lexora::word {
namespace {

// A single-threaded run fixes the expected output, then eight threads repeat the same work 200
// times each over the shared index, stores and stop set.
TEST(ConcurrencyTest, ReadersShareStoresAndScratchPool) {
  const forms::Index index = forms::Index::Build(
      "кошка кошки кошке\nсталь стали\nстать стали\nсеверный северо\nзападный западного\n");
  const stem::Store fixed = stem::Store::Build("окна окно око\nкот\n");
  const stem::Store suffix = stem::Store::Build("ами _\nы _\nок ка ки\n");
  const std::string_view texts[] = {"и в на", "из-за"};
  const WordSet stops = stop::ReadData(texts);
  const std::vector<std::string> words = {
      "кошки", "стали", "а.с.кошки", "северо-западного", "окна-окна", "столами", "кружок",
      "12.5",  "кот",   "из-за",     "10:30",            "окна-столами-кружок"};

  const auto run = [&](std::string* out) {
    // Each run makes its own Processor, but all of them refer to the same two stores.
    const stem::Processor p(fixed, suffix);
    for (const std::string& w : words) {
      index.EachForm(w, [&](std::string_view f) {
        *out += f;
        *out += ',';
        return true;
      });
      *out += p.ProcessToString(w);
      // The inner call starts while the outer Process is still running, so re-entry on one thread
      // is exercised along with parallel use.
      p.Process(w, [&](std::string_view s) { *out += p.ProcessToString(s); });
      *out += stop::Check(stops, w) ? '+' : '-';
    }
  };
  // Filled before the first thread starts and only read afterwards, so comparing against it needs
  // no lock.
  std::string expected;
  run(&expected);

  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  // One element per thread, sized up front: no two threads write the same int, and no reallocation
  // moves them.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        std::string got;
        run(&got);
        if (got != expected) ++mismatches[t];
      }
    });
  }
  // Joining first makes the counts final and visible to this thread before they are read.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace lexora::word
