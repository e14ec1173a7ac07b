// The real binary from start to end: log lines, exit statuses, signals,
// daemon mode, a taken port, the failing-loader path.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/http/testing.h"

namespace lexora::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Asks the binary itself for its version, so the expected log lines follow each build instead of a
// number fixed here.
std::string VersionOf() {
  TempDir dir;
  const RunResult r = RunToEnd({LEXORA_BINARY, "-version"}, dir.path());
  // Cuts the 8-character prefix and the closing newline, 9 characters in all: "lexora
  // v1.2.3/202401020304\n" has 27, so 18 are kept, "1.2.3/202401020304".
  return r.out.substr(std::string("lexora v").size(), r.out.size() - 9);
}

// The lines logged before any listening starts, in log order; callers append what their run adds
// and compare the whole vector, so order and count both matter.
std::vector<LogLine> StartLines(const std::string& version, bool daemon) {
  return {{"INFO", "start application"},
          {"INFO", "version: " + version},
          {"INFO", std::string("daemon mode: ") + (daemon ? "true" : "false")}};
}

TEST(LifecycleTest, VersionBannerOnly) {
  TempDir dir;
  const std::string logs = dir.File("logs");
  fs::create_directory(logs);
  // The -d and -log-dir flags are there to be overruled: the banner must still reach this caller's
  // standard output, and the empty folder below shows that no log was opened.
  const RunResult r = RunToEnd({LEXORA_BINARY, "-version", "-d", "-log-dir", logs}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_match(r.out, std::regex(R"(lexora v\d+\.\d+\.\d+/\d{12}\n)"))) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::is_empty(logs));
}

TEST(LifecycleTest, CommandLineAndLoggerErrors) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string err_prefix;
  };
  // Bad flags end with 2, a help request with 0, and a flag that parses but that the logger
  // rejects with 1.
  const std::vector<Row> rows = {
      {{"-port", "abc"}, 2, "invalid value \"abc\" for flag -port: parse error\nUsage of " LEXORA_BINARY ":\n"},
      {{"-nope"}, 2, "flag provided but not defined: -nope\nUsage of "},
      {{"-h"}, 0, "Usage of " LEXORA_BINARY ":\n  -d\trun as daemon\n"},
      {{"-log-level", "verbose"}, 1, "init logger error: invalid log level=verbose\n"},
  };
  for (const auto& row : rows) {
    TempDir dir;
    std::vector<std::string> argv = {LEXORA_BINARY};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const RunResult r = RunToEnd(argv, dir.path());
    EXPECT_EQ(r.status, row.status) << row.args[0];
    // Only the start is compared, so the rest of the usage text may change without breaking the
    // rows.
    EXPECT_TRUE(r.err.starts_with(row.err_prefix)) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(LifecycleTest, EachStopSignalEndsInTheSevenLineRun) {
  const std::string version = VersionOf();
  for (const int sig : {SIGTERM, SIGINT, SIGQUIT}) {
    TempDir dir;
    const int port = FreePort();
    // Standard error carries the same lines as the file; "weekly" means daily files.
    Process p({LEXORA_BINARY, "-host", "127.0.0.1", "-port", std::to_string(port), "-log-dir",
               dir.path(), "-log-rotate", "weekly"},
              dir.path());
    // The signal must wait until the port answers; sent earlier, it could arrive before the listen
    // line that the expected run contains.
    ASSERT_TRUE(WaitForPort(port, In(seconds(20)))) << p.Stderr();
    p.Signal(sig);
    if (sig == SIGINT) p.Signal(SIGINT);  // a second one does not cut the shutdown short
    ASSERT_EQ(p.Wait(In(seconds(20))), 0) << "signal " << sig;
    std::vector<LogLine> want = StartLines(version, false);
    want.push_back({"INFO", "start http listen 127.0.0.1:" + std::to_string(port)});
    want.push_back({"INFO", "terminate signal"});
    want.push_back({"INFO", "stop http listen"});
    want.push_back({"INFO", "finish"});
    // Comparing whole vectors makes an extra, missing or reordered line fail, in the file and on
    // standard error alike.
    EXPECT_EQ(ParseLog(ReadLogs(dir.path())), want) << "signal " << sig;
    EXPECT_EQ(ParseLog(p.Stderr()), want) << "signal " << sig;
    std::set<std::string> logs;
    // The folder is also handed to Process, so other files are passed over and only names ending
    // in ".log" count.
    for (const auto& f : dir.Files()) {
      if (f.ends_with(".log")) logs.insert(f);
    }
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(std::regex_match(*logs.begin(), std::regex(R"(lexora-\d{4}-\d\d-\d\d\.log)")))
        << *logs.begin();
  }
}

TEST(LifecycleTest, NoLogDirAndNoStderrLogsNothing) {
  TempDir dir;
  const int port = FreePort();
  Process p({LEXORA_BINARY, "-host", "127.0.0.1", "-port", std::to_string(port),
             "-disable-stderr-log"},
            dir.path());
  // With both log outputs off, the open port is the one sign that startup is over.
  ASSERT_TRUE(WaitForPort(port, In(seconds(20))));
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(In(seconds(20))), 0);
  EXPECT_EQ(p.Stderr(), "");
  EXPECT_EQ(p.Stdout(), "");
}

TEST(LifecycleTest, TakenPortKeepsTheProcessUpUntilSignalled) {
  TempDir dir;
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroing the address leaves port 0, which lets the kernel pick a free port at bind; getsockname
  // then reads the number back for the second process.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t len = sizeof a;
  getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);

  Process p({LEXORA_BINARY, "-host", "127.0.0.1", "-port", std::to_string(port), "-log-dir",
             dir.path(), "-disable-stderr-log"},
            dir.path());
  // The port is no sign of progress here, as the holder itself is listening on it; the log line
  // tells that the failed listen has been dealt with.
  ASSERT_TRUE(WaitForLogLine(dir.path(), "stop http listen", In(seconds(20))));
  // A zero timeout only polls: no value means that the process has not exited.
  EXPECT_FALSE(p.Wait(In(std::chrono::milliseconds(0))).has_value()) << "the process must stay up";
  p.Signal(SIGTERM);
  ASSERT_EQ(p.Wait(In(seconds(20))), 0);
  close(holder);
  const auto lines = ParseLog(ReadLogs(dir.path()));
  // Three start lines, then listen, error, stop, signal and finish. Unlike a normal run, the stop
  // line comes before the signal line, because listening ended by itself.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[3], (LogLine{"INFO", "start http listen 127.0.0.1:" + std::to_string(port)}));
  EXPECT_EQ(lines[4].level, "ERROR");
  // The first letter is left out so that "Address" and "address" both match.
  EXPECT_NE(lines[4].msg.find("ddress already in use"), std::string::npos) << lines[4].msg;
  EXPECT_EQ(lines[5], (LogLine{"INFO", "stop http listen"}));
  EXPECT_EQ(lines[6], (LogLine{"INFO", "terminate signal"}));
  EXPECT_EQ(lines[7], (LogLine{"INFO", "finish"}));
}

TEST(LifecycleTest, FailingLoaderEndsWithInvalidDataAndStatusOne) {
  TempDir dir;
  const RunResult r = RunToEnd({LEXORA_FAILING_LOADER_BINARY, "-host", "127.0.0.1", "-port",
                                std::to_string(FreePort()), "-log-dir", dir.path()},
                               dir.path());
  EXPECT_EQ(r.status, 1);
  // The version comes from the normal binary, so both binaries must be built with the same version
  // string. No listen line is expected: the run ends before that.
  std::vector<LogLine> want = StartLines(VersionOf(), false);
  want.push_back({"ERROR", "invalid data"});
  want.push_back({"INFO", "finish"});
  EXPECT_EQ(ParseLog(ReadLogs(dir.path())), want);
  EXPECT_EQ(ParseLog(r.err), want);
}

// The pid of the detached copy whose command line names `marker`.
std::optional<pid_t> FindDaemon(const std::string& marker) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Only all-digit names under /proc are processes; the other entries are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = ReadFile(e.path().string() + "/cmdline");
    if (cmdline.find(marker) == std::string::npos) continue;
    // The command line alone could also match a process that was not detached, so the environment
    // must carry the mark too.
    if (ReadFile(e.path().string() + "/environ").find(std::string("LEXORA_DETACHED=") + '1') ==
        std::string::npos) {
      continue;
    }
    return static_cast<pid_t>(std::stol(name));
  }
  return std::nullopt;
}

TEST(LifecycleTest, DaemonModeDetachesAndServes) {
  TempDir dir;
  const int port = FreePort();
  const auto started = std::chrono::steady_clock::now();
  const RunResult starter = RunToEnd({LEXORA_BINARY, "-d", "-host", "127.0.0.1", "-port",
                                      std::to_string(port), "-log-dir", dir.path()},
                                     dir.path());
  EXPECT_EQ(starter.status, 0);
  // The starter must stay for at least 900 ms before it returns; a steady clock keeps changes of
  // the system time out of the measurement.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  EXPECT_EQ(starter.out, "");
  EXPECT_EQ(starter.err, "");
  ASSERT_TRUE(WaitForPort(port, In(seconds(20))));
  EXPECT_EQ(Fetch(port, {"GET", "/ping"}).status, 200);

  const auto pid = FindDaemon(dir.path());
  ASSERT_TRUE(pid.has_value());
  const std::string proc = "/proc/" + std::to_string(*pid);
  const std::string status = ReadFile(proc + "/status");
  // Mask 0027 takes write access from the group and all access from others on files the daemon
  // creates.
  EXPECT_NE(status.find("Umask:\t0027"), std::string::npos) << status.substr(0, 200);
  // Field 6 of stat is the session id: a new session led by the daemon.
  std::istringstream stat(ReadFile(proc + "/stat").substr(ReadFile(proc + "/stat").rfind(')') + 2));
  // Reading starts two characters past the last ")", since the command name in field 2 may hold
  // spaces or parentheses. From "42 (a b) S 1 42 42" the four reads give S, 1, 42 and 42, fields 3
  // to 6.
  std::string state, ppid, pgrp, session;
  stat >> state >> ppid >> pgrp >> session;
  EXPECT_EQ(session, std::to_string(*pid));
  EXPECT_EQ(fs::read_symlink(proc + "/cwd"), fs::current_path());
  for (const char* fd : {"/fd/0", "/fd/1", "/fd/2"}) {
    EXPECT_EQ(fs::read_symlink(proc + fd), "/dev/null") << fd;
  }

  kill(*pid, SIGTERM);
  // The starter, not this test, launched the daemon, so its end is seen through the log rather
  // than an exit status.
  ASSERT_TRUE(WaitForLogLine(dir.path(), "finish", In(seconds(20))));
  std::vector<LogLine> want = StartLines(VersionOf(), true);
  want.push_back({"INFO", "start http listen 127.0.0.1:" + std::to_string(port)});
  const auto lines = ParseLog(ReadLogs(dir.path()));
  // Only the first four lines and the last are pinned; the size check also keeps the iterator
  // range below within bounds.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(std::vector<LogLine>(lines.begin(), lines.begin() + 4), want);
  EXPECT_EQ(lines.back(), (LogLine{"INFO", "finish"}));
}

}  // namespace
}  // namespace lexora::testing
