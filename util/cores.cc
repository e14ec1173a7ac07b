/*
 * Counts the bits of the affinity mask, else asks the standard library.
 */
#include "util/cores.h"

#include <sched.h>

#include <thread>

namespace lexora::util {

unsigned Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  // Reached, say, when the kernel's mask outgrows cpu_set_t; 0 means unknown.
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

}  // namespace lexora::util
