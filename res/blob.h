#ifndef LEXORA_RES_BLOB_H_
#define LEXORA_RES_BLOB_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace lexora::res {

// One data file compiled into the program (see lexora_embed in
// cmake/Lexora.cmake). The bytes live in read-only, page-aligned storage for
// the life of the process; `key` names the file's role.
struct Blob {
  std::string_view key;
  std::span<const unsigned char> bytes;
};

}  // namespace lexora::res

#endif  // LEXORA_RES_BLOB_H_
