/*
 * Copies bytes from a view or a standard stream, with 0 meaning nothing is left.
 */
#include "text/reader.h"

#include <algorithm>
#include <cstring>

namespace lexora::text {

std::size_t StringReader::Read(char* dst, std::size_t size) {
  std::size_t n = std::min(size, rest_.size());
  if (n > 0) std::memcpy(dst, rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

std::size_t IstreamReader::Read(char* dst, std::size_t size) {
  if (!in_.good()) return 0;
  in_.read(dst, static_cast<std::streamsize>(size));
  // A short final read sets failbit, but gcount still counts its bytes.
  std::streamsize n = in_.gcount();
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace lexora::text
