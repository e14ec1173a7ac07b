/*
 * Detaches the service by forking and executing the same binary again, so the background copy
 * starts from a fresh process image. The marker in its environment makes the copy's own call to
 * Fork return at once, which prevents an endless chain of copies. A pipe carries the outcome back
 * to the waiting parent: an errno value or end of file.
 */
#include "app/fork.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace lexora::app {

void Fork(char* const argv[]) {
  if (std::getenv(kDetachedMarker) != nullptr) return;

  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls.
  std::string marker = std::string(kDetachedMarker) + "=1";
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(marker.data());
  env.push_back(nullptr);

  int report[2];  // the child writes errno here when exec fails
  if (pipe2(report, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "daemon: pipe: %s\n", std::strerror(errno));
    std::exit(1);
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::fprintf(stderr, "daemon: fork: %s\n", std::strerror(errno));
    std::exit(1);
  }
  if (pid == 0) {
    close(report[0]);
    setsid();
    umask(027);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      // If a standard stream was closed beforehand, open may return 0, 1 or 2, which must stay
      // open.
      if (null > 2) close(null);
    }
    execve("/proc/self/exe", argv, env.data());
    const int e = errno;
    ssize_t ignored = write(report[1], &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  // A successful exec closes the child's end through O_CLOEXEC; this copy must go too, or the read
  // below would never see end of file.
  close(report[1]);
  int e = 0;
  ssize_t n;
  do {
    n = read(report[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    std::fprintf(stderr, "daemon: exec: %s\n", std::strerror(e));
    std::exit(1);
  }
  sleep(1);
  std::exit(0);
}

}  // namespace lexora::app
