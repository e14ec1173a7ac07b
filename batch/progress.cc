/*
 * Keeps one status line current by erasing and rewriting it with escape codes. Update stores the
 * counts and redraws only when enough time has passed, while Message and Finish redraw at once
 * from the stored counts. Each write goes straight to the descriptor, without stdio buffering.
 */
#include "batch/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace lexora::batch {

std::string ProgressText(std::uint64_t docs, std::uint64_t bytes, std::uint64_t total_bytes,
                         double seconds) {
  constexpr int kWidth = 30;
  std::string out;
  if (total_bytes > 0) {
    // Capped at 1 so that the count of dashes below can't go negative. For 50 of 200 bytes the
    // share is 0.25: 7.5 truncates to 7 marks, then 23 dashes and 25%.
    const double share = std::min(1.0, static_cast<double>(bytes) / static_cast<double>(total_bytes));
    const int filled = static_cast<int>(share * kWidth);
    out += '[';
    out.append(static_cast<std::size_t>(filled), '#');
    out.append(static_cast<std::size_t>(kWidth - filled), '-');
    char pct[16];
    std::snprintf(pct, sizeof pct, "] %3d%%  ", static_cast<int>(share * 100));
    out += pct;
  }
  char rest[64];
  const double rate = seconds > 0 ? static_cast<double>(docs) / seconds : 0;
  std::snprintf(rest, sizeof rest, "%llu docs  %.0f docs/s", static_cast<unsigned long long>(docs),
                rate);
  out += rest;
  return out;
}

Progress::Progress(int fd, bool enabled, std::uint64_t total_bytes)
    : fd_(fd),
      enabled_(enabled),
      total_bytes_(total_bytes),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {}

void Progress::Put(std::string_view bytes) {
  // A write may accept only part of the bytes, so the loop goes on with the rest.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // standard error is gone: nothing to report it on
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Progress::Draw() {
  const auto now = std::chrono::steady_clock::now();
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // "\r" and erase-line: the new text may be shorter than the old one.
  Put("\r\033[K" + ProgressText(docs_, bytes_, total_bytes_, seconds));
  drawn_ = true;
}

void Progress::Update(std::uint64_t docs, std::uint64_t bytes) {
  docs_ = docs;
  bytes_ = bytes;
  if (!enabled_) return;
  // last_draw_ starts at construction time, so drawn_ is what lets the first update show at once.
  if (std::chrono::steady_clock::now() - last_draw_ >= std::chrono::milliseconds(100) || !drawn_) {
    Draw();
  }
}

void Progress::Message(std::string_view line) {
  std::string text;
  // Erases the bar so the message takes its row; Draw then puts the bar back below.
  if (enabled_ && drawn_) text = "\r\033[K";
  text.append(line);
  text += '\n';
  Put(text);
  if (enabled_) Draw();
}

void Progress::Finish() {
  if (!enabled_) return;
  // Skips the time limit of Update, so the final counts show even right after a redraw.
  Draw();
  Put("\n");
}

}  // namespace lexora::batch
