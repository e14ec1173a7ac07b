#ifndef LEXORA_RES_GZIP_H_
#define LEXORA_RES_GZIP_H_

#include <span>
#include <string>
#include <system_error>

#include "util/status.h"

namespace lexora::res {

// Errors of the gzip reader. Only a broken start of the stream is an error;
// damage further on ends the text early instead (see PrepareData).
enum class GzipError {
  kHeader = 1,  // no valid gzip member header at the start (an empty array too)
  kMemory,      // the decompressor could not be set up
};

const std::error_category& GzipCategory();
std::error_code make_error_code(GzipError e);

// The text of one resource, or the reason there is none.
struct Prepared {
  std::string text;
  util::Status status;
};

// Decompresses one resource's gzip stream into its text.
//  - The array must begin with a complete, valid gzip member header;
//    otherwise (an empty array included) the result is no text and kHeader.
//  - Several members one after the other are read as one continuous text.
//  - Anything wrong after the first header (a cut stream, a damaged block, a
//    checksum mismatch, trailing bytes that are no gzip member) is not an
//    error: the text decompressed up to that point is returned.
// Thread safe; allocates only the returned text.
[[nodiscard]] Prepared PrepareData(std::span<const unsigned char> gz);

}  // namespace lexora::res

template <>
struct std::is_error_code_enum<lexora::res::GzipError> : std::true_type {};

#endif  // LEXORA_RES_GZIP_H_
