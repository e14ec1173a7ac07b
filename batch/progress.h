#ifndef LEXORA_BATCH_PROGRESS_H_
#define LEXORA_BATCH_PROGRESS_H_

// The progress line on a terminal:
//   [##########----------]  50%  5000 docs  412 docs/s
// The bar and the percentage need the input's size (a regular file); from a
// pipe only the counts are shown. Redrawn in place at most ten times a second.
//
// Not thread safe: one thread (the writer) draws and prints messages.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace lexora::batch {

// The text of the line (without "\r"); `total_bytes` 0 means unknown.
std::string ProgressText(std::uint64_t docs, std::uint64_t bytes, std::uint64_t total_bytes,
                         double seconds);

class Progress {
 public:
  // Draws on `fd` when `enabled`; otherwise every call does nothing but
  // Message, which then just prints its line.
  Progress(int fd, bool enabled, std::uint64_t total_bytes);

  // Records one more document done and `bytes` of input consumed so far.
  void Update(std::uint64_t docs, std::uint64_t bytes);
  // Prints one line (for example the error of an input line) above the bar.
  void Message(std::string_view line);
  // Draws the last state and ends the line.
  void Finish();

 private:
  void Draw();
  void Put(std::string_view bytes);

  int fd_;
  bool enabled_;
  std::uint64_t total_bytes_;
  std::uint64_t docs_ = 0, bytes_ = 0;
  std::chrono::steady_clock::time_point start_, last_draw_;
  bool drawn_ = false;
};

}  // namespace lexora::batch

#endif  // LEXORA_BATCH_PROGRESS_H_
