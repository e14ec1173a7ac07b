#ifndef LEXORA_LOG_GENERIC_LOGGER_H_
#define LEXORA_LOG_GENERIC_LOGGER_H_

// The rotating JSON logger.
//
// Every message becomes one line of compact JSON,
//   {"mid":"<uuid v7>","level":"INFO","ts":"2025-06-01T09:22:05+03:00","msg":"..."}
// queued (1024 messages; callers block only while the queue is full) and
// written by one writer thread to the file of the current period,
// "<dir>/<name>-<stamp>.log", and to each extra writer in order, one write per
// destination. A ticker thread looks at the file every 15 seconds so that the
// switch to a new period, and the deletion of the files of old periods,
// happen even when nothing is logged. Periods and stamps are in local time.
//
// Thread safety: every operation may be called from any thread. Close()
// writes every message queued before it, then stops both threads.
//
// Options are functions applied in order (WithDir, WithLevel, ...), not the
// option struct of the other libraries: each can fail on its own value with
// its own text ("invalid keep files number"), and callers and tests name them
// one by one in the order they apply.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "log/logger.h"
#include "util/status.h"

namespace lexora::log {

class GenericLogger;
using Option = std::function<util::Status(GenericLogger&)>;
// An extra destination; called by the writer thread with one line (newline
// included). Must not throw.
using Writer = std::function<void(std::string_view line)>;
using Clock = std::function<std::chrono::system_clock::time_point()>;

// Builds a logger: options are applied in order (empty ones skipped); the
// first that fails ends New with its error and no logger. Then the writer and
// ticker threads start.
util::Status New(const std::vector<Option>& options, std::shared_ptr<GenericLogger>* out);

Option WithDir(std::string dir);       // "" means no files
Option WithName(std::string name);     // "" means no files
Option WithLevel(std::string level);   // trace, debug, info, warn, error, any case
Option WithKeepFiles(int n);           // past periods spared, above 0
Option WithPeriod(std::string period); // min/minute, hour, day, month, year; else day
Option WithWriter(Writer writer);
// Test seams: the source of the current time and the ticker's period.
Option WithClock(Clock clock);
Option WithTick(std::chrono::milliseconds tick);

// A writer onto a file descriptor (standard error: FdWriter(2)).
Writer FdWriter(int fd);

class GenericLogger final : public Logger {
 public:
  ~GenericLogger() override;
  GenericLogger(const GenericLogger&) = delete;
  GenericLogger& operator=(const GenericLogger&) = delete;

  void Close() override;
  bool Enabled(Level level) const override { return static_cast<int>(level) >= level_; }

  // "<dir>/<name>-<stamp of t>.log".
  std::string FileName(std::chrono::system_clock::time_point t) const;

 protected:
  void Put(Level level, std::string text) override;

 private:
  friend util::Status New(const std::vector<Option>&, std::shared_ptr<GenericLogger>*);
  friend Option WithDir(std::string);
  friend Option WithName(std::string);
  friend Option WithLevel(std::string);
  friend Option WithKeepFiles(int);
  friend Option WithPeriod(std::string);
  friend Option WithWriter(Writer);
  friend Option WithClock(Clock);
  friend Option WithTick(std::chrono::milliseconds);

  enum class Period { kMinute, kHour, kDay, kMonth, kYear };
  struct Message {
    Level level;
    std::string text;
  };
  struct File;  // an open file; closed when the last holder lets go

  GenericLogger() = default;
  void Start();
  void WriterLoop();
  void TickerLoop();
  // One log line with its newline, stamped `now`.
  std::string FormatLine(const Message& m, std::chrono::system_clock::time_point now);
  std::shared_ptr<File> GetFile(std::chrono::system_clock::time_point t);

  // Configuration, fixed once the threads run.
  std::string dir_ = ".";
  std::string name_;
  Period period_ = Period::kDay;
  std::chrono::seconds interval_ = std::chrono::hours(24);
  int keep_files_ = 14;
  std::vector<Writer> writers_;
  int level_ = 1;
  Clock clock_ = [] { return std::chrono::system_clock::now(); };
  std::chrono::milliseconds tick_ = std::chrono::seconds(15);

  // The queue between callers and the writer thread.
  static constexpr std::size_t kQueueSize = 1024;
  std::mutex queue_mu_;
  std::condition_variable not_empty_, not_full_;
  std::deque<Message> queue_;
  bool queue_closed_ = false;

  // The ticker's stop flag.
  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;

  // Guards the choice, opening and closing of files.
  std::mutex file_mu_;
  std::string last_file_name_;
  std::shared_ptr<File> last_file_;
  // The name that could not be opened last, and when: retried at the next
  // second, not for every line.
  std::string failed_name_;
  std::chrono::system_clock::time_point failed_at_;

  // Writer-thread scratch: the "ts" text of the last second seen.
  std::time_t ts_second_ = -1;
  std::string ts_text_;

  std::once_flag close_once_;
  std::thread writer_, ticker_;
};

}  // namespace lexora::log

#endif  // LEXORA_LOG_GENERIC_LOGGER_H_
