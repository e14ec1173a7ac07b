/*
 * Renders printf-style messages into strings for the level calls and for Sprintf. The ...f methods
 * gather their arguments and hand them to Formatted, which asks Enabled first, so a message of a
 * disabled level is never rendered, and passes the finished text to Put.
 */
#include "log/logger.h"

#include <cstdarg>
#include <cstdio>

namespace lexora::log {

namespace {

std::string VFormat(const char* format, va_list args) {
  char stack[512];
  va_list copy;
  // vsnprintf uses up the list it reads, so measuring works on a copy and `args` stays fresh for a
  // second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(stack, sizeof stack, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // The terminator needs a byte too: 511 characters fit the stack buffer, 512 go through a
  // 513-byte string that is then cut by one.
  if (static_cast<std::size_t>(n) < sizeof stack) return std::string(stack, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

}  // namespace

void Logger::Formatted(Level level, const char* format, va_list args) {
  if (!Enabled(level)) return;
  Put(level, VFormat(format, args));
}

#define LEXORA_LOG_FORMATTED(Name, level)      \
  void Logger::Name(const char* format, ...) { \
    va_list args;                              \
    va_start(args, format);                    \
    Formatted(level, format, args);            \
    va_end(args);                              \
  }
LEXORA_LOG_FORMATTED(Debugf, Level::kDebug)
LEXORA_LOG_FORMATTED(Errorf, Level::kError)
LEXORA_LOG_FORMATTED(Infof, Level::kInfo)
LEXORA_LOG_FORMATTED(Warnf, Level::kWarn)
#undef LEXORA_LOG_FORMATTED

std::shared_ptr<Logger> NewNop() { return std::make_shared<NopLogger>(); }

std::string Sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = VFormat(format, args);
  va_end(args);
  return out;
}

}  // namespace lexora::log
