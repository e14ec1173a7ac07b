#include "log/generic_logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "api/json_writer.h"
#include "api/uuid.h"

namespace lexora::log {

struct GenericLogger::File {
  explicit File(int f) : fd(f) {}
  ~File() { ::close(fd); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd;
};

namespace {

// Writes all of `data`; the number of bytes written (less on an error, which
// is otherwise ignored).
std::size_t WriteAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Appends whole lines to a log file: when the disk fills up in the middle of
// a line, the part of it written is cut off again, so that the line after it,
// once there is room, does not run on from a broken one. Only the writer
// thread appends to the file, so its end is the end of that part.
void AppendLines(int fd, std::string_view lines) {
  const std::size_t done = WriteAll(fd, lines);
  if (done == lines.size()) return;
  // rfind gives npos when no line ended, and npos + 1 is 0.
  const std::size_t whole = lines.substr(0, done).rfind('\n') + 1;
  const auto cut = static_cast<off_t>(done - whole);
  if (cut == 0) return;
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (end >= cut) {
    if (::ftruncate(fd, end - cut) != 0) {
      // Cannot cut: end the broken line so that the next one stands alone.
      WriteAll(fd, "\n");
    }
  }
}

std::tm LocalTime(std::chrono::system_clock::time_point t) {
  const std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&s, &tm);
  return tm;
}

const char* LevelWord(Level level) {
  switch (level) {
    case Level::kTrace: return "TRACE";
    case Level::kDebug: return "DEBUG";
    case Level::kInfo: return "INFO";
    case Level::kWarn: return "WARN";
    case Level::kError: return "ERROR";
  }
  return "INFO";
}

}  // namespace

Writer FdWriter(int fd) {
  return [fd](std::string_view line) { WriteAll(fd, line); };
}

Option WithDir(std::string dir) {
  return [dir = std::move(dir)](GenericLogger& l) {
    l.dir_ = dir;
    return util::Status::Ok();
  };
}

Option WithName(std::string name) {
  return [name = std::move(name)](GenericLogger& l) {
    l.name_ = name;
    return util::Status::Ok();
  };
}

Option WithLevel(std::string level) {
  return [level = std::move(level)](GenericLogger& l) {
    std::string lower = level;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    static constexpr std::string_view kWords[] = {"trace", "debug", "info", "warn", "error"};
    for (int i = 0; i < 5; ++i) {
      if (lower == kWords[i]) {
        l.level_ = i + 1;
        return util::Status::Ok();
      }
    }
    return util::Status::Error("invalid log level=" + level);
  };
}

Option WithKeepFiles(int n) {
  return [n](GenericLogger& l) {
    if (n <= 0) return util::Status::Error("invalid keep files number");
    l.keep_files_ = n;
    return util::Status::Ok();
  };
}

Option WithPeriod(std::string period) {
  return [period = std::move(period)](GenericLogger& l) {
    using std::chrono::hours;
    using std::chrono::minutes;
    if (period == "min" || period == "minute") {
      l.period_ = GenericLogger::Period::kMinute;
      l.interval_ = minutes(1);
    } else if (period == "hour") {
      l.period_ = GenericLogger::Period::kHour;
      l.interval_ = hours(1);
    } else if (period == "month") {
      l.period_ = GenericLogger::Period::kMonth;
      l.interval_ = hours(24 * 31);
    } else if (period == "year") {
      l.period_ = GenericLogger::Period::kYear;
      l.interval_ = hours(24 * 365);
    } else {
      l.period_ = GenericLogger::Period::kDay;
      l.interval_ = hours(24);
    }
    return util::Status::Ok();
  };
}

Option WithWriter(Writer writer) {
  return [writer = std::move(writer)](GenericLogger& l) {
    if (writer) l.writers_.push_back(writer);
    return util::Status::Ok();
  };
}

Option WithClock(Clock clock) {
  return [clock = std::move(clock)](GenericLogger& l) {
    l.clock_ = clock;
    return util::Status::Ok();
  };
}

Option WithTick(std::chrono::milliseconds tick) {
  return [tick](GenericLogger& l) {
    l.tick_ = tick;
    return util::Status::Ok();
  };
}

util::Status New(const std::vector<Option>& options, std::shared_ptr<GenericLogger>* out) {
  std::shared_ptr<GenericLogger> l(new GenericLogger());
  for (const Option& option : options) {
    if (!option) continue;
    if (util::Status st = option(*l); !st.ok()) return st;
  }
  l->Start();
  *out = std::move(l);
  return util::Status::Ok();
}

GenericLogger::~GenericLogger() { Close(); }

void GenericLogger::Start() {
  writer_ = std::thread([this] { WriterLoop(); });
  ticker_ = std::thread([this] { TickerLoop(); });
}

void GenericLogger::Close() {
  std::call_once(close_once_, [this] {
    {
      std::lock_guard lock(stop_mu_);
      stopping_ = true;
    }
    stop_cv_.notify_all();
    if (ticker_.joinable()) ticker_.join();
    if (writer_.joinable()) writer_.join();
    std::lock_guard lock(file_mu_);
    last_file_.reset();
    last_file_name_.clear();
  });
}

void GenericLogger::Put(Level level, std::string text) {
  std::unique_lock lock(queue_mu_);
  not_full_.wait(lock, [this] { return queue_.size() < kQueueSize || queue_closed_; });
  if (queue_closed_) return;  // after Close: dropped
  const bool was_empty = queue_.empty();
  queue_.push_back(Message{level, std::move(text)});
  lock.unlock();
  // The writer only sleeps on an empty queue, so only the first message
  // needs to wake it.
  if (was_empty) not_empty_.notify_one();
}

void GenericLogger::WriterLoop() {
  std::deque<Message> batch;
  for (;;) {
    {
      std::unique_lock lock(queue_mu_);
      not_empty_.wait(lock, [this] { return !queue_.empty() || queue_closed_; });
      if (queue_.empty()) return;  // closed and drained
      batch.swap(queue_);
    }
    not_full_.notify_all();
    // Each message gets its own time and id; the lines bound for one file
    // go out in one write, which keeps the writer's share of a busy
    // server's time small.
    std::string lines;
    std::shared_ptr<File> file;
    std::time_t file_second = -1;  // the file is chosen once per second of this batch
    for (const Message& m : batch) {
      const auto now = clock_();
      std::string line = FormatLine(m, now);
      if (const std::time_t second = std::chrono::system_clock::to_time_t(now);
          second != file_second) {
        if (file) AppendLines(file->fd, lines);
        lines.clear();
        file = GetFile(now);
        file_second = second;
      }
      for (const Writer& writer : writers_) writer(line);
      if (file) lines += line;
    }
    if (file) AppendLines(file->fd, lines);
    batch.clear();
  }
}

void GenericLogger::TickerLoop() {
  std::unique_lock lock(stop_mu_);
  while (!stop_cv_.wait_for(lock, tick_, [this] { return stopping_; })) {
    lock.unlock();
    GetFile(clock_());
    lock.lock();
  }
  lock.unlock();
  {
    std::lock_guard qlock(queue_mu_);
    queue_closed_ = true;
  }
  not_empty_.notify_all();
  not_full_.notify_all();
}

std::string GenericLogger::FormatLine(const Message& m, std::chrono::system_clock::time_point now) {
  const std::time_t second = std::chrono::system_clock::to_time_t(now);
  if (second != ts_second_) {
    const std::tm tm = LocalTime(now);
    char buf[64];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    if (tm.tm_gmtoff == 0) {
      buf[n++] = 'Z';
    } else {
      const long off = tm.tm_gmtoff < 0 ? -tm.tm_gmtoff : tm.tm_gmtoff;
      n += static_cast<std::size_t>(std::snprintf(buf + n, sizeof buf - n, "%c%02ld:%02ld",
                                                  tm.tm_gmtoff < 0 ? '-' : '+', off / 3600,
                                                  off / 60 % 60));
    }
    ts_text_.assign(buf, n);
    ts_second_ = second;
  }
  std::string line;
  line.reserve(96 + m.text.size());
  api::JsonWriter w(&line);
  w.BeginObject()
      .Key("mid")
      .String(api::NewV7().value_or(std::string()))
      .Key("level")
      .String(LevelWord(m.level))
      .Key("ts")
      .String(ts_text_)
      .Key("msg")
      .String(m.text)
      .EndObject();
  line.push_back('\n');
  return line;
}

std::string GenericLogger::FileName(std::chrono::system_clock::time_point t) const {
  const std::tm tm = LocalTime(t);
  char stamp[32];
  std::size_t n = 0;
  switch (period_) {
    case Period::kMinute: n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M", &tm); break;
    case Period::kHour: n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H", &tm); break;
    case Period::kDay: n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d", &tm); break;
    case Period::kMonth: n = std::strftime(stamp, sizeof stamp, "%Y-%m", &tm); break;
    case Period::kYear: n = std::strftime(stamp, sizeof stamp, "%Y", &tm); break;
  }
  return dir_ + "/" + name_ + "-" + std::string(stamp, n) + ".log";
}

std::shared_ptr<GenericLogger::File> GenericLogger::GetFile(
    std::chrono::system_clock::time_point t) {
  std::lock_guard lock(file_mu_);
  if (name_.empty() || dir_.empty()) return nullptr;
  std::string name = FileName(t);
  if (name == last_file_name_ && last_file_) {
    // The file (or its whole directory) was removed under us: lines written
    // to it now would be lost, so open the name again, which also brings the
    // file back once the directory is there again.
    struct stat st{};
    if (::fstat(last_file_->fd, &st) != 0 || st.st_nlink > 0) return last_file_;
  } else if (name == failed_name_ && std::chrono::floor<std::chrono::seconds>(t) == failed_at_) {
    return nullptr;  // opening failed within this second: do not retry for every line
  }
  last_file_.reset();  // the writer may still hold it for one line
  // The files of the 14 periods before the spared ones go. The count is
  // fixed: older files than keep_files_ + 14 periods are left alone.
  for (int i = 0; i < 14; ++i) {
    ::unlink(FileName(t - interval_ * (keep_files_ + i + 1)).c_str());
  }
  const int fd = ::open(name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0755);
  if (fd < 0) {
    last_file_name_.clear();
    failed_name_ = std::move(name);
    failed_at_ = std::chrono::floor<std::chrono::seconds>(t);
    return nullptr;
  }
  failed_name_.clear();
  last_file_ = std::make_shared<File>(fd);
  last_file_name_ = std::move(name);
  return last_file_;
}

}  // namespace lexora::log
