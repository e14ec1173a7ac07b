/*
 * Makes UUID strings from kernel random bytes and, for version 7, the system clock. RandomBytes
 * serves small requests from a per-thread pool that FillFromKernel refills; NewV4 and NewV7 set
 * version and variant bits and pass the 16 bytes to FormatUuid. The pool needs no lock, while the
 * last version 7 timestamp is shared by the threads under a mutex.
 */
#include "api/uuid.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace lexora::api {

namespace {

// Per-thread block of kernel random bytes. A forked child without exec would
// share the unused rest with its parent; the process only forks to exec.
struct RandomPool {
  unsigned char bytes[512];
  // Starting at the end marks the pool as empty, so the first request fills it.
  std::size_t used = sizeof bytes;
};

bool FillFromKernel(unsigned char* p, std::size_t n) {
  while (n > 0) {
    // getrandom may deliver fewer bytes than asked for, hence the loop; a call interrupted by a
    // signal is repeated.
    const ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool RandomBytes(std::span<unsigned char> out) {
  thread_local RandomPool pool;
  if (out.size() > sizeof pool.bytes) return FillFromKernel(out.data(), out.size());
  // A remainder that is too short is overwritten, not used up first: with 10 bytes left, a request
  // for 16 refills all 512.
  if (sizeof pool.bytes - pool.used < out.size()) {
    if (!FillFromKernel(pool.bytes, sizeof pool.bytes)) return false;
    pool.used = 0;
  }
  std::memcpy(out.data(), pool.bytes + pool.used, out.size());
  // Bytes handed out are wiped from the pool.
  std::memset(pool.bytes + pool.used, 0, out.size());
  pool.used += out.size();
  return true;
}

std::string FormatUuid(std::span<const unsigned char, 16> b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(36, '-');
  std::size_t j = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++j;
    s[j++] = kHex[b[i] >> 4];
    s[j++] = kHex[b[i] & 0xF];
  }
  return s;
}

std::optional<std::string> NewV4() {
  unsigned char b[16];
  if (!RandomBytes(b)) return std::nullopt;
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  return FormatUuid(b);
}

std::optional<std::string> NewV7() {
  unsigned char b[16];
  if (!RandomBytes(std::span(b).subspan<8>())) return std::nullopt;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  auto ms = static_cast<std::uint64_t>(ns / 1'000'000);
  // Scales the nanoseconds within the millisecond to 0..4095: 500,000 becomes 2048.
  auto seq = static_cast<std::uint64_t>(((ns % 1'000'000) << 12) / 1'000'000);
  {
    static std::mutex mu;
    static std::uint64_t last_ms = 0, last_seq = 0;
    std::lock_guard lock(mu);
    // The clock may repeat, step back, or have been read before another thread took the lock. The
    // id then continues from the last one, and a counter past 0xFFF carries into the next
    // millisecond.
    if (ms < last_ms || (ms == last_ms && seq <= last_seq)) {
      ms = last_ms;
      seq = last_seq + 1;
      if (seq > 0xFFF) {
        ++ms;
        seq = 0;
      }
    }
    last_ms = ms;
    last_seq = seq;
  }
  for (int i = 0; i < 6; ++i) b[i] = static_cast<unsigned char>(ms >> (40 - 8 * i));
  b[6] = static_cast<unsigned char>(0x70 | (seq >> 8));
  b[7] = static_cast<unsigned char>(seq & 0xFF);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  return FormatUuid(b);
}

std::string Generator::Next() { return NewV4().value_or(std::string()); }

}  // namespace lexora::api
