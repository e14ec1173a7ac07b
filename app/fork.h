#ifndef LEXORA_APP_FORK_H_
#define LEXORA_APP_FORK_H_

namespace lexora::app {

// The environment variable that marks the detached copy.
inline constexpr const char* kDetachedMarker = "LEXORA_DETACHED";

// Daemon mode. In the detached copy (it carries kDetachedMarker) returns at
// once. Otherwise starts the program's own executable again with the same
// arguments and environment plus the marker, in a new session, working
// directory unchanged, file-creation mask 027, standard streams on
// /dev/null; then sleeps one second and ends the process with status 0. When
// the copy cannot be started the error goes to standard error and the
// process ends with status 1. `argv` is null-terminated. Call it while the
// process has one thread.
void Fork(char* const argv[]);

}  // namespace lexora::app

#endif  // LEXORA_APP_FORK_H_
