#ifndef LEXORA_TESTS_RES_PAGEMAP_H_
#define LEXORA_TESTS_RES_PAGEMAP_H_

// Test helper: how many pages of a range are in the process's resident set,
// from /proc/self/pagemap (bit 63 of each page's entry: present in memory).

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <span>

namespace lexora::testing {

// Resident pages among those that hold bytes, or nothing when pagemap cannot
// be read here.
inline std::optional<std::size_t> ResidentPages(std::span<const unsigned char> bytes) {
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data()) / page;
  const auto end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size() + page - 1) / page;
  std::size_t resident = 0;
  for (std::uintptr_t p = begin; p < end; ++p) {
    std::uint64_t entry = 0;
    if (pread(fd, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) != sizeof entry) {
      close(fd);
      return std::nullopt;
    }
    if (entry >> 63) ++resident;
  }
  close(fd);
  return resident;
}

// Reads every page of bytes so that all of them are resident.
inline unsigned Touch(std::span<const unsigned char> bytes) {
  unsigned sum = 0;
  const volatile unsigned char* p = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); i += 512) sum += p[i];
  return sum;
}

}  // namespace lexora::testing

#endif  // LEXORA_TESTS_RES_PAGEMAP_H_
