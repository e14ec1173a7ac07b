#ifndef LEXORA_LOG_LOGGER_H_
#define LEXORA_LOG_LOGGER_H_

// The one logging interface of the service and the no-op logger.
//
// Level operations take any number of values of any type; each value becomes
// a message of its own, its text being the value's default text form (strings
// as they are, true/false, decimal numbers, the message of an error or
// exception). The ...f operations format printf-style into one message.
// Values are turned into text by the calling thread. Implementations are
// safe for any number of callers at once.

#include <charconv>
#include <cstdarg>
#include <concepts>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace lexora::log {

enum class Level { kTrace = 1, kDebug = 2, kInfo = 3, kWarn = 4, kError = 5 };

namespace internal {

template <class T>
std::string ToText(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (std::is_integral_v<T>) {
    return std::to_string(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  } else if constexpr (std::is_base_of_v<std::exception, T>) {
    return v.what();
  } else if constexpr (requires { v.message(); }) {
    return std::string(v.message());  // error_code, util::Status
  } else {
    std::ostringstream os;
    os << v;
    return os.str();
  }
}

}  // namespace internal

class Logger {
 public:
  virtual ~Logger() = default;

  // Writes every queued message and releases the logger's files and threads.
  // Safe to call more than once; later log calls are dropped.
  virtual void Close() = 0;

  template <class... V>
  void Debug(const V&... v) { Emit(Level::kDebug, v...); }
  void Debugf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  template <class... V>
  void Error(const V&... v) { Emit(Level::kError, v...); }
  void Errorf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  template <class... V>
  void Info(const V&... v) { Emit(Level::kInfo, v...); }
  void Infof(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Log writes at info level.
  template <class... V>
  void Log(const V&... v) { Emit(Level::kInfo, v...); }
  template <class... V>
  void Trace(const V&... v) { Emit(Level::kTrace, v...); }
  template <class... V>
  void Warn(const V&... v) { Emit(Level::kWarn, v...); }
  void Warnf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Whether messages of `level` are written at all.
  virtual bool Enabled(Level level) const = 0;

 protected:
  // Takes one message that passed Enabled.
  virtual void Put(Level level, std::string text) = 0;

 private:
  template <class... V>
  void Emit(Level level, const V&... v) {
    if (!Enabled(level)) return;
    (Put(level, internal::ToText(v)), ...);
  }
  void Formatted(Level level, const char* format, va_list args);
};

// Does nothing; the default logger of parts that have not been given one.
class NopLogger final : public Logger {
 public:
  void Close() override {}
  bool Enabled(Level) const override { return false; }

 protected:
  void Put(Level, std::string) override {}
};

std::shared_ptr<Logger> NewNop();

// printf-style formatting into a string.
std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lexora::log

#endif  // LEXORA_LOG_LOGGER_H_
