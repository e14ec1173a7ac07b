#ifndef LEXORA_UTIL_PAGES_H_
#define LEXORA_UTIL_PAGES_H_

#include <cstddef>
#include <vector>

namespace lexora::util {

// Asks the kernel to back the whole 2 MiB blocks inside [p, p + bytes) with
// huge pages (madvise MADV_HUGEPAGE, for systems that give transparent huge
// pages on request). Meant for the large buffers that loaders fill at
// start-up, before they are written: a buffer then costs one page fault per
// 2 MiB instead of one per 4 KiB (faults are the larger part of filling a
// fresh buffer, in a virtual machine above all), and the lookups that later
// read it at random miss the TLB far less. Ranges under 4 MiB are left
// alone; a refusal (no huge pages here) changes nothing but speed. Memory
// that is reserved and never written still takes no room, to within 2 MiB.
void AdviseHugePages(const void* p, std::size_t bytes);

// v.reserve(n), the storage advised as above when it is new. For vectors
// filled once and then only read.
template <typename T>
void ReserveHuge(std::vector<T>& v, std::size_t n) {
  if (n <= v.capacity()) return;
  v.reserve(n);
  AdviseHugePages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace lexora::util

#endif  // LEXORA_UTIL_PAGES_H_
