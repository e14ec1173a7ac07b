// The service under load and with a broken log destination (small fixture
// resources). The long, timed versions of these runs are scripts under
// bench/robust.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/http/service.h"

extern char** environ;

namespace lexora::testing {
namespace {

std::vector<std::string> Args(int port, const std::string& log_dir) {
  return {LEXORA_FIXTURE_BINARY, "-host", "127.0.0.1", "-port", std::to_string(port),
          "-log-dir", log_dir};
}

// SIGTERM while 64 connections are busy: the process ends with status 0, the
// last line is "finish", and every answer a client got has its access line.
TEST(RobustTest, StopUnderLoadWritesEveryLine) {
  TempDir dir;
  const int port = FreePort();
  auto args = Args(port, dir.path());
  args.push_back("-disable-stderr-log");
  Process service(args, dir.path());
  ASSERT_TRUE(WaitForPort(port, In(kStartLimit))) << service.Stderr();

  const std::string body = R"({"content":"Иван Петров смотрел футбол в Москве. Блин!"})";
  std::atomic<int> answers{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < 64; ++i) {
    clients.emplace_back([&, i] {
      const Call call = i % 4 ? Call("POST", kAnalyse, body) : Call("GET", "/ping");
      while (!stop) {
        const Response r = Fetch(port, call);
        if (r.ok && r.status == 200) ++answers;
      }
    });
  }
  // Busy: every client has been answered a few times on average.
  const Deadline busy = In(kStartLimit);
  while (answers < 256 && std::chrono::steady_clock::now() < busy) std::this_thread::yield();
  service.Signal(SIGTERM);
  const auto status = service.Wait(In(kStartLimit));
  stop = true;
  for (auto& c : clients) c.join();
  ASSERT_EQ(status, 0);

  const auto lines = ParseLog(ReadLogs(dir.path()));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), (LogLine{"INFO", "finish"}));
  int access = 0;
  for (const auto& l : lines) {
    access += l.msg.find(" POST /lexora/api/v1/analyse 200 ") != std::string::npos ||
              l.msg.find(" GET /ping 200 ") != std::string::npos;
  }
  EXPECT_GE(access, answers.load());
  EXPECT_GE(answers.load(), 256);
}

// Standard error on a pipe nobody reads any more: its lines are lost, the
// service is not.
TEST(RobustTest, ClosedStderrPipeDoesNotEndTheService) {
  TempDir dir;
  const int port = FreePort();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // the reader is gone before the first line
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  auto args = Args(port, dir.path());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);

  const bool up = WaitForPort(port, In(kStartLimit));
  const Response first = Fetch(port, {"GET", "/ping"});
  const Response second = Fetch(port, {"GET", "/ping"});
  kill(pid, SIGTERM);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(up);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(second.status, 200);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "wait status " << st;
  // The files still get every line.
  const auto lines = ParseLog(ReadLogs(dir.path()));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), (LogLine{"INFO", "finish"}));
}

}  // namespace
}  // namespace lexora::testing
