#include "res/release.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace lexora::res {

void ReleasePages(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = (begin + bytes.size() + page - 1) / page * page;
  if (first >= last) return;
  // The pages are clean copies of the executable file, so dropping them loses
  // nothing. A failure only leaves the memory resident.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

Texts::Texts(std::span<const Blob> table) : blobs_(table.begin(), table.end()) {}

std::span<const unsigned char> Texts::Get(std::string_view key, std::size_t nth) const {
  for (const Blob& b : blobs_) {
    if (b.key != key) continue;
    if (nth == 0) return b.bytes;
    --nth;
  }
  return {};
}

void Texts::Release() {
  for (Blob& b : blobs_) {
    ReleasePages(b.bytes);
    b.bytes = {};
  }
}

}  // namespace lexora::res
