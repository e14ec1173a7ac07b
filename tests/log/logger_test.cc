/*
 * Checks the logger from outside, by the lines it hands to an extra writer and the files it leaves
 * in a directory. A test builds a logger from options, logs and closes it; lines are queued, so
 * results are mostly compared after Close. Capture collects lines in memory, and TempDir gives a
 * test its own directory. Tests that depend on the date use a fixed or hand-moved time around noon
 * on 1 June 2025.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "log/generic_logger.h"

// Stamps are built from layouts held in variables.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace lexora::log {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// Lines handed to an extra writer, kept in memory.
struct Capture {
  // Guards lines while a logger is open, as its writer may run on another thread. After Close the
  // tests read lines without it.
  std::mutex mu;
  std::vector<std::string> lines;
  // The writer keeps a pointer to this object, so a Capture must outlive its logger and stay where
  // it is.
  Writer writer() {
    return [this](std::string_view line) {
      std::lock_guard lock(mu);
      lines.emplace_back(line);
    };
  }
};

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "lexora-log-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  // Declare a TempDir before the logger that writes to it, so that the logger is destroyed first.
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::set<std::string> Files() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
    return out;
  }

 private:
  std::string path_;
};

// Formats in local time, so the logger's file names have to use local time as well. A result that
// does not fit the buffer comes back empty, as strftime then returns 0.
std::string Stamp(system_clock::time_point t, const char* layout) {
  const std::time_t s = system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&s, &tm);
  char buf[64];
  return std::string(buf, std::strftime(buf, sizeof buf, layout, &tm));
}

// Years count from 1900 and months from 0, and a tm_isdst of -1 lets mktime work out daylight
// saving. Steps of 24 hours back from noon still land on the wanted date when a clock change
// shifts the hour.
system_clock::time_point Noon1June2025() {
  std::tm tm{};
  tm.tm_year = 125;
  tm.tm_mon = 5;
  tm.tm_mday = 1;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&tm));
}

std::shared_ptr<GenericLogger> MustNew(const std::vector<Option>& options) {
  std::shared_ptr<GenericLogger> l;
  // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
  const util::Status st = New(options, &l);
  EXPECT_TRUE(st.ok()) << st.message();
  return l;
}

TEST(LoggerOptionsTest, ValidatesLevelAndKeepFiles) {
  struct Row {
    Option option;
    std::string error;  // empty: accepted
  };
  const std::vector<Row> rows = {
      {WithLevel("trace"), ""},     {WithLevel("INFO"), ""},   {WithLevel("Warn"), ""},
      {WithLevel("error"), ""},     {WithLevel("verbose"), "invalid log level=verbose"},
      {WithLevel(""), "invalid log level="}, {WithLevel("Verbose"), "invalid log level=Verbose"},
      {WithKeepFiles(1), ""},       {WithKeepFiles(0), "invalid keep files number"},
      {WithKeepFiles(-3), "invalid keep files number"},
  };
  // The error repeats the level as given, Verbose and not verbose, and a refused option must leave
  // the pointer null.
  for (const auto& row : rows) {
    std::shared_ptr<GenericLogger> l;
    const util::Status st = New({row.option}, &l);
    EXPECT_EQ(st.message(), row.error);
    EXPECT_EQ(l == nullptr, !row.error.empty());
    if (l) l->Close();
  }
}

TEST(LoggerTest, LevelsFilterMessages) {
  Capture cap;
  auto l = MustNew({WithDir(""), WithLevel("error"), WithWriter(cap.writer())});
  l->Info("dropped");
  l->Infof("dropped %d", 1);
  l->Error("kept");
  l->Errorf("kept %s", "too");
  l->Close();
  ASSERT_EQ(cap.lines.size(), 2u);
  EXPECT_NE(cap.lines[0].find(R"("level":"ERROR")"), std::string::npos);

  Capture cap2;
  // A message at the very level that is set gets through; Info and Debug lie below it.
  auto warn = MustNew({WithDir(""), WithLevel("WARN"), WithWriter(cap2.writer())});
  warn->Info("dropped");
  warn->Warn("kept");
  warn->Debug("dropped");
  warn->Close();
  ASSERT_EQ(cap2.lines.size(), 1u);
  EXPECT_NE(cap2.lines[0].find(R"("level":"WARN","ts")"), std::string::npos);
}

TEST(LoggerTest, OneLinePerValueAndTheLineFormat) {
  Capture cap;
  auto l = MustNew({WithDir(""), WithLevel("info"), WithWriter(cap.writer())});
  // Info writes one line per argument, so this call makes three of the five lines.
  l->Info("first", 2, true);
  l->Infof("%s %d %.3fs", "fmt", 7, 0.12345);
  l->Info("quote \" backslash \\ lt < gt > amp & newline \n tab \t");
  l->Close();
  ASSERT_EQ(cap.lines.size(), 5u);
  const std::vector<std::string> texts = {"first", "2", "true", "fmt 7 0.123s",
                                          "quote \" backslash \\ lt < gt > amp & newline \n tab \t"};
  // The form of a version 7 UUID: 7 opens the third group, and 8, 9, a or b the fourth.
  const std::regex mid("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::regex ts(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");
  std::string last_mid;
  for (std::size_t i = 0; i < cap.lines.size(); ++i) {
    const std::string& line = cap.lines[i];
    ASSERT_EQ(line.back(), '\n');
    // The first newline must be the last character, so the one inside the fifth message has to be
    // escaped.
    ASSERT_EQ(line.find('\n'), line.size() - 1) << line;
    // ordered_json keeps the keys as they stand in the line; plain json would sort them and hide a
    // wrong order.
    const auto j = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"mid", "level", "ts", "msg"}));
    EXPECT_TRUE(std::regex_match(j["mid"].get<std::string>(), mid)) << line;
    // Ids must grow from line to line. With a fixed width and lower-case digits, string order is
    // the order of their values.
    EXPECT_LT(last_mid, j["mid"].get<std::string>());
    last_mid = j["mid"].get<std::string>();
    EXPECT_EQ(j["level"], "INFO");
    EXPECT_TRUE(std::regex_match(j["ts"].get<std::string>(), ts)) << line;
    EXPECT_EQ(j["msg"], texts[i]);
  }
  EXPECT_NE(cap.lines[4].find(R"(\u003c gt \u003e amp \u0026 newline \n tab \t")"),
            std::string::npos)
      << cap.lines[4];
}

TEST(LoggerTest, CloseWritesEveryQueuedLineAndIsIdempotent) {
  Capture cap;
  auto l = MustNew({WithDir(""), WithWriter(cap.writer())});
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&l, t] {
      for (int i = 0; i < 1500; ++i) l->Infof("caller %d line %d", t, i);
    });
  }
  // The callers finish before Close, so all 4 * 1500 lines were handed over and none may be
  // missing.
  for (auto& c : callers) c.join();
  l->Close();
  EXPECT_EQ(cap.lines.size(), 6000u);
  l->Close();
  l->Info("after close is dropped");
  EXPECT_EQ(cap.lines.size(), 6000u);
}

TEST(LoggerFilesTest, FileNamesFollowThePeriod) {
  const auto t = Noon1June2025() + std::chrono::minutes(22);
  struct Row {
    std::string period;
    const char* layout;
  };
  // Period names are matched with their case: Minute, like the unknown weekly, falls back to a
  // name by day.
  const std::vector<Row> rows = {
      {"min", "%Y-%m-%d-%H-%M"}, {"minute", "%Y-%m-%d-%H-%M"}, {"Minute", "%Y-%m-%d"},
      {"hour", "%Y-%m-%d-%H"},   {"day", "%Y-%m-%d"},          {"weekly", "%Y-%m-%d"},
      {"month", "%Y-%m"},        {"year", "%Y"},
  };
  for (const auto& row : rows) {
    auto l = MustNew({WithDir("/var/log/lexora"), WithName("lexora"), WithPeriod(row.period)});
    EXPECT_EQ(l->FileName(t), "/var/log/lexora/lexora-" + Stamp(t, row.layout) + ".log")
        << row.period;
    l->Close();
  }
  // The expected names come from Stamp, so Stamp itself is checked against a literal.
  EXPECT_EQ(Stamp(t, "%Y-%m-%d-%H-%M"), "2025-06-01-12-22");
}

TEST(LoggerFilesTest, SwitchesFilesAtThePeriodTurn) {
  TempDir dir;
  // Atomic, as the logger may read the clock on another thread while the test moves it.
  std::atomic<system_clock::rep> now{(Noon1June2025() + std::chrono::seconds(5)).time_since_epoch().count()};
  auto clock = [&now] { return system_clock::time_point(system_clock::duration(now.load())); };
  auto l = MustNew({WithDir(dir.path()), WithName("lexora"), WithPeriod("min"), WithClock(clock),
                    WithTick(std::chrono::milliseconds(5))});
  l->Info("in the first minute");
  const std::string first = "lexora-2025-06-01-12-00.log";
  // One limit for both waits. The first line must be in its file before the clock moves, or it
  // could land in the second file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto size = [&](const std::string& name) {
    // With an error code the call does not throw, so a file that is not there yet counts as empty.
    std::error_code ec;
    const auto n = fs::file_size(fs::path(dir.path()) / name, ec);
    return ec ? 0 : n;
  };
  while (size(first) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The ticker opens the next minute's file without any line being logged.
  now += std::chrono::duration_cast<system_clock::duration>(std::chrono::minutes(1)).count();
  const std::string second = "lexora-2025-06-01-12-01.log";
  while (!fs::exists(fs::path(dir.path()) / second) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  l->Info("in the second minute");
  l->Close();
  EXPECT_EQ(dir.Files(), (std::set<std::string>{first, second}));
  std::ifstream f1(fs::path(dir.path()) / first), f2(fs::path(dir.path()) / second);
  std::string l1, l2;
  std::getline(f1, l1);
  std::getline(f2, l2);
  EXPECT_NE(l1.find("in the first minute"), std::string::npos) << l1;
  EXPECT_NE(l2.find("in the second minute"), std::string::npos) << l2;
  struct stat st {};
  ASSERT_EQ(stat((fs::path(dir.path()) / first).c_str(), &st), 0);
  // umask can be read only by setting it, so the old value is put back at once. With a mask of 022
  // the expected mode is 0755, with 077 it is 0700.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask);
}

TEST(LoggerFilesTest, DeletesTheFourteenPeriodsBeforeTheSparedOnes) {
  TempDir dir;
  const auto t = Noon1June2025();
  auto day = [&](int back) { return "lexora-" + Stamp(t - std::chrono::hours(24 * back), "%Y-%m-%d") + ".log"; };
  for (int back = 1; back <= 30; ++back) std::ofstream(fs::path(dir.path()) / day(back)) << "old\n";
  auto l = MustNew({WithDir(dir.path()), WithName("lexora"), WithKeepFiles(14),
                    WithClock([t] { return t; })});
  l->Info("first line of 1 June");
  l->Close();
  std::set<std::string> want = {"lexora-2025-06-01.log"};
  // Days 1 to 14 are kept, 15 to 28 deleted, and 29 and 30 lie beyond the range that is cleaned.
  for (int back = 1; back <= 14; ++back) want.insert(day(back));  // 18 May to 31 May spared
  want.insert(day(29));  // older than keep + 14 periods: never deleted
  want.insert(day(30));
  EXPECT_EQ(dir.Files(), want);
  EXPECT_EQ(day(15), "lexora-2025-05-17.log");
}

TEST(LoggerFilesTest, NoDirOrNoNameMeansNoFiles) {
  for (bool empty_dir : {true, false}) {
    TempDir dir;
    Capture cap;
    // Named as a logger with an empty name would name its own file of 20 days before, so clean-up
    // under that name would be noticed too.
    const std::string old = "-" + Stamp(Noon1June2025() - std::chrono::hours(24 * 20), "%Y-%m-%d") + ".log";
    std::ofstream(fs::path(dir.path()) / old) << "old\n";
    const auto cwd = fs::current_path();
    fs::current_path(dir.path());  // an empty name would otherwise write "./-<stamp>.log"
    auto l = MustNew({WithDir(empty_dir ? "" : dir.path()), WithName(empty_dir ? "lexora" : ""),
                      WithClock([] { return Noon1June2025(); }), WithWriter(cap.writer())});
    l->Info("only to the writer");
    l->Close();
    // Must come before dir is destroyed, or the process would be left in a directory that no
    // longer exists.
    fs::current_path(cwd);
    EXPECT_EQ(dir.Files(), std::set<std::string>{old});
    EXPECT_EQ(cap.lines.size(), 1u);
  }
}

TEST(LoggerFilesTest, MissingDirectoryStillFeedsTheWriters) {
  Capture cap;
  // A directory that does not exist must neither make New fail nor cost the writer a line.
  auto l = MustNew({WithDir("/nonexistent/lexora-logs"), WithName("lexora"), WithWriter(cap.writer())});
  l->Info("a");
  l->Info("b");
  l->Close();
  EXPECT_EQ(cap.lines.size(), 2u);
}

// Blocks until the writer has handed `n` lines to the capture (bounded).
bool WaitForLines(Capture& cap, std::size_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      // Held just for the check and released before yielding, so the writer can add lines
      // meanwhile.
      std::lock_guard lock(cap.mu);
      if (cap.lines.size() >= n) return true;
    }
    std::this_thread::yield();
  }
  return false;
}

TEST(LoggerFilesTest, ARemovedDirectoryIsWrittenAgainOnceItIsBack) {
  TempDir dir;
  const std::string sub = dir.path() + "/logs";
  fs::create_directory(sub);
  std::atomic<system_clock::time_point> now{Noon1June2025()};
  Capture cap;
  // With a tick of an hour the ticker plays no part here, so logging a line has to bring the file
  // back.
  auto l = MustNew({WithDir(sub), WithName("lexora"), WithClock([&now] { return now.load(); }),
                    WithTick(std::chrono::hours(1)), WithWriter(cap.writer())});
  l->Info("one");
  ASSERT_TRUE(WaitForLines(cap, 1));
  fs::remove_all(sub);  // the open file goes with it
  l->Info("two");
  ASSERT_TRUE(WaitForLines(cap, 2));
  fs::create_directory(sub);
  // One second leaves the date, and so the file name, unchanged: the file is not opened again
  // because of a new period.
  now = now.load() + std::chrono::seconds(1);
  l->Info("three");
  l->Close();
  ASSERT_EQ(cap.lines.size(), 3u);
  const std::string file = sub + "/lexora-" + Stamp(Noon1June2025(), "%Y-%m-%d") + ".log";
  std::ifstream in(file);
  std::vector<std::string> msgs;
  for (std::string line; std::getline(in, line);) msgs.push_back(nlohmann::json::parse(line)["msg"]);
  // "one" went with the removed file and "two" came while there was no directory, though the
  // capture has both.
  EXPECT_EQ(msgs, std::vector<std::string>{"three"});
}

}  // namespace
}  // namespace lexora::log
