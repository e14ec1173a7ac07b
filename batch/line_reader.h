#ifndef LEXORA_BATCH_LINE_READER_H_
#define LEXORA_BATCH_LINE_READER_H_

// Splits a byte stream (a file or a pipe) into lines without ever holding
// more than one line and one read block in memory.
//
// A line ends after "\n"; a last line without "\n" is a line too, so input
// that ends with "\n" has no empty line after it. A "\r" before the "\n" is
// dropped (files written on Windows). A line longer than the limit is not
// kept: its bytes are skipped up to the next "\n" and the line is reported
// as too long, so that the caller can answer it and go on.
//
// Not thread safe: one reader per stream, used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>

namespace lexora::batch {

class LineReader {
 public:
  enum class Result { kLine, kEnd, kError };

  // Reads from `fd` (not owned, not closed). Lines longer than `max_line`
  // bytes come back empty with `too_long` set.
  LineReader(int fd, std::size_t max_line, std::size_t block = 1u << 20);

  // The next line into `line` (without its end), or the end of the input, or
  // a read error (errno's text in error()).
  Result Next(std::string* line, bool* too_long);

  // Bytes consumed from the stream up to the end of the last line returned.
  std::uint64_t offset() const { return offset_; }
  const std::string& error() const { return error_; }

 private:
  // Reads one more block into buf_; false at the end of the input or on error.
  bool Fill();

  int fd_;
  std::size_t max_line_;
  std::size_t block_;
  std::string buf_;
  std::size_t pos_ = 0;  // start of the unread part of buf_
  std::uint64_t offset_ = 0;
  bool eof_ = false;
  std::string error_;
};

}  // namespace lexora::batch

#endif  // LEXORA_BATCH_LINE_READER_H_
