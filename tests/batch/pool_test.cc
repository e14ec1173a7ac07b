// The ordered worker pool, the line reader and the command line of the batch
// tool, without the analysis.

#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/batch.h"
#include "batch/line_reader.h"
#include "batch/ordered_pool.h"

namespace lexora::batch {
namespace {

// The first item's job is held until every other item the window admits has
// been done, so results arrive out of order; they must still come out in
// input order, and the source must never run more than `window` items ahead
// of the sink.
TEST(OrderedPoolTest, SlowFirstItemKeepsOrderAndBoundsTheWindow) {
  constexpr int kItems = 40;
  constexpr std::size_t kWindow = 4;
  std::mutex mu;
  std::condition_variable cv;
  int done_jobs = 0;
  int next = 0;
  std::atomic<int> sunk{0};
  int max_ahead = 0;
  std::vector<int> out;

  PoolCalls<int, std::string> calls;
  calls.source = [&]() -> std::optional<int> {
    if (next == kItems) return std::nullopt;
    max_ahead = std::max(max_ahead, next - sunk.load());
    return next++;
  };
  calls.job = [&](int& item) {
    std::unique_lock lock(mu);
    if (item == 0) {
      cv.wait(lock, [&] { return done_jobs == static_cast<int>(kWindow) - 1; });
    } else {
      ++done_jobs;
      cv.notify_all();
    }
    return "#" + std::to_string(item);
  };
  calls.sink = [&](std::string&& r) {
    out.push_back(std::stoi(r.substr(1)));
    ++sunk;
    return true;
  };
  ASSERT_TRUE((RunOrdered<int, std::string>(3, kWindow, calls)));
  std::vector<int> want(kItems);
  for (int i = 0; i < kItems; ++i) want[i] = i;
  EXPECT_EQ(out, want);
  EXPECT_LT(max_ahead, static_cast<int>(kWindow));
}

TEST(OrderedPoolTest, FailingSinkStopsTakingItems) {
  int next = 0;
  int sunk = 0;
  PoolCalls<int, int> calls;
  calls.source = [&]() -> std::optional<int> { return next++; };  // endless
  calls.job = [](int& item) { return item; };
  calls.sink = [&](int&& r) {
    EXPECT_EQ(r, sunk);
    return ++sunk < 10;
  };
  EXPECT_FALSE((RunOrdered<int, int>(2, 3, calls)));
  EXPECT_EQ(sunk, 10);
  EXPECT_LE(next, 10 + 3);
}

// Reads the whole of `input` with tiny read blocks (so that lines cross
// them) and shows the lines as "a|b|<long>|c", then "@" and the final offset.
std::string ReadAll(const std::string& input, std::size_t max_line) {
  std::FILE* f = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), f);
  std::fflush(f);
  std::rewind(f);
  LineReader reader(fileno(f), max_line, /*block=*/3);
  std::string shown, line;
  bool too_long = false;
  for (int i = 0; i < 100; ++i) {
    const LineReader::Result r = reader.Next(&line, &too_long);
    if (r != LineReader::Result::kLine) break;
    if (i) shown += '|';
    shown += too_long ? "<long>" : line;
  }
  std::fclose(f);
  return shown + "@" + std::to_string(reader.offset());
}

TEST(LineReaderTest, Lines) {
  struct Row {
    std::string input;
    std::size_t max_line;
    std::string want;
  };
  const Row rows[] = {
      {"", 10, "@0"},
      {"a\nbb\n", 10, "a|bb@5"},
      {"a\nbb", 10, "a|bb@4"},                  // last line without "\n"
      {"a\r\nb\r\n", 10, "a|b@6"},              // CR-LF
      {"a\n\n\nb\n", 10, "a|||b@6"},            // blank lines are lines
      {"\n", 10, "@1"},                         // one blank line
      {"abcdefghij\nk\n", 10, "abcdefghij|k@13"},
      {"abcdefghijk\nk\n", 10, "<long>|k@14"},  // skipped to its end, then on
      {"k\nabcdefghijklmnopqrstuvwxyz", 10, "k|<long>@28"},
  };
  for (const Row& row : rows) {
    std::string input = row.input;
    EXPECT_EQ(ReadAll(input, row.max_line), row.want) << "input: " << ::testing::PrintToString(input);
  }
}

TEST(LineReaderTest, ReadErrorIsReported) {
  LineReader reader(-1, 10);
  std::string line;
  bool too_long = false;
  EXPECT_EQ(reader.Next(&line, &too_long), LineReader::Result::kError);
  EXPECT_FALSE(reader.error().empty());
}

TEST(BatchArgsTest, CommandLine) {
  struct Row {
    std::vector<std::string> args;
    std::string want;  // "in out workers progress names" or "exit N"
  };
  const Row rows[] = {
      {{}, "- - 0 1 all"},
      {{"docs.jsonl"}, "docs.jsonl - 0 1 all"},
      {{"-o", "out", "--workers=3", "-no-progress", "-names=schema", "-"}, "- out 3 0 schema"},
      {{"--", "-odd-name"}, "-odd-name - 0 1 all"},
      {{"-names", "tagger"}, "exit 2"},
      {{"-workers", "0"}, "exit 2"},
      {{"-workers", "x"}, "exit 2"},
      {{"-o"}, "exit 2"},
      {{"-x"}, "exit 2"},
      {{"a", "b"}, "exit 2"},
      {{"-h"}, "exit 0"},
  };
  for (const Row& row : rows) {
    std::ostringstream err;
    const ParsedArgs p = ParseArgs(row.args, err);
    std::string got = p.exit_status ? "exit " + std::to_string(*p.exit_status)
                                    : p.options.input + " " + p.options.output + " " +
                                          std::to_string(p.options.workers) + " " +
                                          (p.options.no_progress ? "0" : "1") + " " +
                                          p.options.names;
    EXPECT_EQ(got, row.want) << ::testing::PrintToString(row.args) << "\n" << err.str();
    if (p.exit_status) {
      EXPECT_NE(err.str().find("Usage: lexora-batch"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace lexora::batch
