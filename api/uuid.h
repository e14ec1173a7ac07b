#ifndef LEXORA_API_UUID_H_
#define LEXORA_API_UUID_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lexora::api {

// Fills `out` from the kernel's cryptographic random source (getrandom).
// Bytes are drawn in blocks into a per-thread pool, so most calls make no
// system call. Returns false when the source fails. Thread-safe.
[[nodiscard]] bool RandomBytes(std::span<unsigned char> out);

// A random (version 4) UUID in canonical form: 36 characters, lower-case
// hexadecimal in groups of 8-4-4-4-12 joined by hyphens. Empty optional when
// the random source fails. Thread-safe.
std::optional<std::string> NewV4();

// A time-ordered (version 7) UUID: 48 bits of Unix milliseconds, then 12 bits
// of sub-millisecond fraction used as a counter so that ids made by this
// process strictly increase, then 62 random bits. Thread-safe.
std::optional<std::string> NewV7();

// Canonical text of 16 bytes.
std::string FormatUuid(std::span<const unsigned char, 16> bytes);

// The request-id generator: Next() is a new version-4 UUID, or the empty
// string when the random source fails. Needs no state; safe from any thread.
class Generator {
 public:
  static std::string Next();
};

}  // namespace lexora::api

#endif  // LEXORA_API_UUID_H_
