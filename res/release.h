#ifndef LEXORA_RES_RELEASE_H_
#define LEXORA_RES_RELEASE_H_

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "res/blob.h"

namespace lexora::res {

// Hands the pages of one embedded blob back to the system: they leave the
// process's resident set at once (madvise MADV_DONTNEED on the read-only,
// file-backed pages; a later read would fault them in again from the file).
// Only for storage made by lexora_embed: each blob starts on a page boundary
// and owns every page up to the end of its last one. A start that is not on
// a page boundary is rounded up, so nothing before the blob is touched.
void ReleasePages(std::span<const unsigned char> bytes);

// The compressed texts one loader owns, looked up by key in an embedded
// table. The loader reads them, builds its store, then calls Release(): the
// pages are handed back and every view becomes empty, so a second load finds
// no data and fails. Not thread safe: loaders run one after the other on the
// start-up thread.
class Texts {
 public:
  explicit Texts(std::span<const Blob> table);

  // The nth text under key (several texts may share a key), or an empty
  // view when there is none or the texts were released.
  std::span<const unsigned char> Get(std::string_view key, std::size_t nth = 0) const;

  void Release();

 private:
  std::vector<Blob> blobs_;
};

}  // namespace lexora::res

#endif  // LEXORA_RES_RELEASE_H_
