#include "batch/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lexora::batch {

LineReader::LineReader(int fd, std::size_t max_line, std::size_t block)
    : fd_(fd), max_line_(max_line), block_(block) {}

bool LineReader::Fill() {
  if (eof_ || !error_.empty()) return false;
  // Drop what was handed out already before the buffer grows.
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t old = buf_.size();
  buf_.resize(old + block_);
  for (;;) {
    const ssize_t n = ::read(fd_, buf_.data() + old, block_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      buf_.resize(old);
      return false;
    }
    buf_.resize(old + static_cast<std::size_t>(n));
    if (n == 0) eof_ = true;
    return n > 0;
  }
}

LineReader::Result LineReader::Next(std::string* line, bool* too_long) {
  *too_long = false;
  std::size_t scanned = pos_;  // no "\n" in buf_[pos_, scanned)
  for (;;) {
    const std::size_t nl = buf_.find('\n', scanned);
    if (nl != std::string::npos) {
      const std::size_t len = nl - pos_;
      if (*too_long || len > max_line_) {
        *too_long = true;
        line->clear();
      } else {
        line->assign(buf_, pos_, len);
        if (!line->empty() && line->back() == '\r') line->pop_back();
      }
      offset_ += len + 1;
      pos_ = nl + 1;
      return Result::kLine;
    }
    if (buf_.size() - pos_ > max_line_) {
      // Over the limit and still no end: forget the bytes, keep skipping.
      *too_long = true;
      offset_ += buf_.size() - pos_;
      buf_.clear();
      pos_ = 0;
    }
    scanned = buf_.size() - pos_;  // relative: Fill moves the unread part to 0
    if (!Fill()) {
      if (!error_.empty()) return Result::kError;
      if (buf_.size() == pos_ && !*too_long) return Result::kEnd;
      // The last line, without "\n".
      const std::size_t len = buf_.size() - pos_;
      if (*too_long || len > max_line_) {
        *too_long = true;
        line->clear();
      } else {
        line->assign(buf_, pos_, len);
        if (!line->empty() && line->back() == '\r') line->pop_back();
      }
      offset_ += len;
      buf_.clear();
      pos_ = 0;
      return Result::kLine;
    }
    scanned += pos_;  // pos_ is 0 after Fill
  }
}

}  // namespace lexora::batch
