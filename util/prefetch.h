#ifndef LEXORA_UTIL_PREFETCH_H_
#define LEXORA_UTIL_PREFETCH_H_

namespace lexora::util {

// Asks the processor to bring the cache line holding p close, for a read
// soon. A hint: it reads nothing, never faults, and p may point anywhere.
//
// Written as an instruction the compiler must keep. GCC 12 takes its own
// prefetch builtin for a call without effect: a small member function that
// only prefetches (two lines, say) is found to have no side effects, and
// every call of it is dropped.
inline void Prefetch(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

}  // namespace lexora::util

#endif  // LEXORA_UTIL_PREFETCH_H_
