/*
 * Compresses text into gzip bytes in memory and joins such byte strings, so that tests can build
 * single, multi-member or damaged inputs; a failing zlib call throws.
 */
#ifndef LEXORA_TESTS_RES_GZIP_FIXTURE_H_
#define LEXORA_TESTS_RES_GZIP_FIXTURE_H_

// Test helper: gzip fixtures made with zlib at test time.

#include <zlib.h>

#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace lexora::testing {

using Bytes = std::vector<unsigned char>;

// One gzip member holding text.
inline Bytes Gzip(std::string_view text, int level = 6) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // zlib wrapper.
  if (deflateInit2(&zs, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  Bytes out(deflateBound(&zs, text.size()) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  // One call has to finish the stream, so out is sized from deflateBound first.
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace lexora::testing

#endif  // LEXORA_TESTS_RES_GZIP_FIXTURE_H_
