#ifndef LEXORA_TEXT_BYTE_INPUT_H_
#define LEXORA_TEXT_BYTE_INPUT_H_

// The tokenizer's byte input (internal to text/): the caller's bytes, or,
// when they start with the gzip signature 0x1F 0x8B, the bytes they
// decompress to.
//
// Compressed input is read member after member as one stream (RFC 1952
// members written one after another). Only the first member's header is
// checked up front, by Open; after that, any fault (a damaged deflate body,
// a wrong CRC-32 or length in a trailer, a broken header of a later member,
// input cut short, a source that fails) ends the stream where the fault is
// found: bytes decompressed before it are still delivered.
//
// Not thread-safe; one owner.

#include <zlib.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/reader.h"
#include "util/status.h"

namespace lexora::text::internal {

class ByteInput {
 public:
  // Reads `text` (which must outlive this object) without copying it.
  explicit ByteInput(std::string_view text);
  // Reads `reader` (which must outlive this object) through a 4096-byte
  // buffer.
  explicit ByteInput(Reader& reader);
  ~ByteInput();
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  // Looks at the first two bytes; on the gzip signature reads the first
  // member's header and starts the decompressor. Returns ok, or why the
  // header is unusable. Call once, before anything else.
  util::Status Open();

  // When the input is plain bytes held in memory: all of them, and Read
  // then has nothing more to give. Otherwise an empty view.
  std::string_view InMemory();

  // Reads up to `cap` (> 0) bytes into `dst`; returns 0 at the end of the
  // input and after any fault.
  std::size_t Read(char* dst, std::size_t cap);

  // Releases the decompressor; a compressed stream ends here. Later calls do
  // nothing. Plain input is not affected.
  void Close();

 private:
  enum class Gz { kOff, kBody, kEnd };

  bool FillRaw();
  int RawByte();
  util::Status ReadHeader();
  bool ReadTrailer();
  std::size_t ReadGzip(char* dst, std::size_t cap);

  Reader* reader_ = nullptr;
  std::unique_ptr<char[]> raw_;  // reader mode: the 4096-byte buffer
  const char* rawPos_ = nullptr;
  const char* rawEnd_ = nullptr;
  bool rawEof_ = false;

  Gz gz_ = Gz::kOff;
  bool zLive_ = false;
  z_stream z_{};
  unsigned long crc_ = 0;   // CRC-32 of the current member's output so far
  unsigned long size_ = 0;  // its length modulo 2^32
};

}  // namespace lexora::text::internal

#endif  // LEXORA_TEXT_BYTE_INPUT_H_
