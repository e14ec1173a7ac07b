#ifndef LEXORA_UTIL_CORES_H_
#define LEXORA_UTIL_CORES_H_

namespace lexora::util {

// The cores this process may run on: its CPU affinity (taskset, a
// container's cpuset), at least 1. The count of online processors counts
// cores the process is not allowed to use.
unsigned Cores();

}  // namespace lexora::util

#endif  // LEXORA_UTIL_CORES_H_
