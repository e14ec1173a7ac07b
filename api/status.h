#ifndef LEXORA_API_STATUS_H_
#define LEXORA_API_STATUS_H_

#include <string>
#include <string_view>
#include <utility>

namespace lexora::api {

// The outcome of an operation that can fail: ok, or an error text (short,
// lower-case English without a final full stop, e.g. "miner not set").
class [[nodiscard]] Status {
 public:
  Status() = default;  // ok
  static Status Ok() { return Status(); }
  static Status Error(std::string text) { return Status(std::move(text), true); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& message() const { return text_; }

 private:
  Status(std::string text, bool failed) : text_(std::move(text)), failed_(failed) {}
  std::string text_;
  bool failed_ = false;
};

}  // namespace lexora::api

#endif  // LEXORA_API_STATUS_H_
