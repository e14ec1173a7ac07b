#ifndef LEXORA_UTIL_STATUS_H_
#define LEXORA_UTIL_STATUS_H_

// The one error type of the libraries.

#include <string>
#include <system_error>
#include <utility>

namespace lexora::util {

// The outcome of an operation that can fail: ok, or an error with a text
// (short, lower-case English without a final full stop, e.g. "miner not
// set") and, where callers tell errors apart, a code (the gzip reader's, for
// one). Callers ask ok() in so many words: no conversion to bool.
class [[nodiscard]] Status {
 public:
  Status() = default;  // ok
  static Status Ok() { return Status(); }
  static Status Error(std::string text) { return Status(std::move(text), {}); }
  // An error with its code and the code's own text; ok when `code` is none.
  static Status Error(std::error_code code) {
    return code ? Status(code.message(), code) : Status();
  }

  bool ok() const { return !failed_; }
  const std::string& message() const { return text_; }
  std::error_code code() const { return code_; }

 private:
  Status(std::string text, std::error_code code)
      : text_(std::move(text)), code_(code), failed_(true) {}
  std::string text_;
  std::error_code code_;
  bool failed_ = false;
};

}  // namespace lexora::util

#endif  // LEXORA_UTIL_STATUS_H_
