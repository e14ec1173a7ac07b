#include "res/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "util/pages.h"

namespace lexora::res {
namespace {

class GzipCategoryImpl final : public std::error_category {
 public:
  const char* name() const noexcept override { return "gzip"; }
  std::string message(int code) const override {
    switch (static_cast<GzipError>(code)) {
      case GzipError::kHeader:
        return "gzip: invalid header";
      case GzipError::kMemory:
        return "gzip: out of memory";
    }
    return "gzip: unknown error";
  }
};

constexpr std::size_t kChunk = 1 << 16;

// Deflate expands at most about 1032 to 1; a length claimed beyond that is
// not believed.
constexpr std::size_t kMaxRatio = 1032;

// The length of the text to make room for. A gzip stream ends with the length
// of its last member's text (modulo 4 GiB): for the usual one-member stream
// that is the whole text, so the output never has to move while it grows.
// The claim is only a hint, capped by what the input could expand to.
std::size_t ExpectedLength(std::span<const unsigned char> gz) {
  if (gz.size() < 18) return std::min<std::size_t>(kChunk, gz.size() * 4 + 64);
  const unsigned char* t = gz.data() + gz.size() - 4;
  const std::size_t claimed = std::size_t{t[0]} | std::size_t{t[1]} << 8 |
                              std::size_t{t[2]} << 16 | std::size_t{t[3]} << 24;
  return std::min(claimed, gz.size() * kMaxRatio);
}

}  // namespace

const std::error_category& GzipCategory() {
  static const GzipCategoryImpl category;
  return category;
}

std::error_code make_error_code(GzipError e) { return {static_cast<int>(e), GzipCategory()}; }

// zlib's gzip mode (windowBits 16 + 15) decodes one member at a time. A
// gz_header record tells when the first header has been read completely: an
// error or the end of input before that is a header error, any later failure
// just ends the text. After each member's end the stream is reset and reading
// goes on with the next member; the decompressor stops at the first byte that
// does not begin one.
Prepared PrepareData(std::span<const unsigned char> gz) {
  Prepared out;
  if (gz.empty()) {
    out.status = util::Status::Error(GzipError::kHeader);
    return out;
  }
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
    out.status = util::Status::Error(GzipError::kMemory);
    return out;
  }
  gz_header header;
  std::memset(&header, 0, sizeof header);
  inflateGetHeader(&zs, &header);

  const unsigned char* next = gz.data();
  std::size_t left = gz.size();
  bool first_header_done = false;
  std::size_t used = 0;
  // Room is reserved for the expected length (and one byte, so that the last
  // call finds space and reads the trailer), but made part of the string one
  // chunk at a time: resizing zero-fills, and memory reserved beyond the real
  // length is then never touched. A longer text grows the usual way.
  out.text.reserve(ExpectedLength(gz) + 1);
  util::AdviseHugePages(out.text.data(), out.text.capacity());
  out.text.resize(std::min<std::size_t>(kChunk, out.text.capacity()));
  for (;;) {
    if (left == 0) break;
    // zlib counts in uInt; feed at most UINT_MAX bytes at a time.
    const uInt in_now = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
    zs.next_in = const_cast<Bytef*>(next);  // zlib's API is not const-correct
    zs.avail_in = in_now;
    if (used == out.text.size()) {
      const std::size_t cap = out.text.capacity();
      out.text.resize(used < cap ? std::min(cap, used + kChunk * 16) : used * 2);
    }
    const std::size_t room = std::min<std::size_t>(out.text.size() - used, UINT_MAX);
    zs.next_out = reinterpret_cast<Bytef*>(out.text.data() + used);
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t consumed = in_now - zs.avail_in;
    next += consumed;
    left -= consumed;
    used += room - zs.avail_out;
    if (header.done == 1) first_header_done = true;
    if (rc == Z_STREAM_END) {
      // One member is complete; another may follow.
      if (left == 0) break;
      if (inflateReset(&zs) != Z_OK) break;
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && zs.avail_out == 0) continue;  // only needed more room
    break;  // Z_DATA_ERROR, Z_MEM_ERROR, or no progress possible
  }
  inflateEnd(&zs);
  if (!first_header_done) {
    out.text.clear();
    out.text.shrink_to_fit();
    out.status = util::Status::Error(GzipError::kHeader);
    return out;
  }
  out.text.resize(used);
  return out;
}

}  // namespace lexora::res
