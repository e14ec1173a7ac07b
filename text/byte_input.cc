/*
 * Delivers bytes from memory or a Reader, unpacking them when they begin with a gzip signature.
 * Open must come first: it peeks at the start and either leaves gz_ at kOff, so Read passes plain
 * bytes through, or parses a member header and moves to kBody. In kBody, ReadGzip feeds raw bytes
 * to zlib, and at a member's end checks the trailer and parses the following header. The raw
 * cursor is shared by the parsing and inflating steps, so each continues exactly where the
 * previous one stopped. kEnd is final: Read then returns 0.
 */
#include "text/byte_input.h"

#include <algorithm>
#include <cstring>

namespace lexora::text::internal {
namespace {

constexpr std::size_t kRawSize = 4096;

// RFC 1952 header flags.
constexpr int kFlagHcrc = 0x02;
constexpr int kFlagExtra = 0x04;
constexpr int kFlagName = 0x08;
constexpr int kFlagComment = 0x10;
constexpr int kFlagReserved = 0xE0;

const char kBadHeader[] = "invalid gzip header";
const char kShortHeader[] = "unexpected end of gzip header";

}  // namespace

// Starting with rawEof_ set keeps FillRaw and Open from touching reader_ and raw_, which are null
// in this mode.
ByteInput::ByteInput(std::string_view text)
    : rawPos_(text.data()), rawEnd_(text.data() + text.size()), rawEof_(true) {}

ByteInput::ByteInput(Reader& reader) : reader_(&reader), raw_(new char[kRawSize]) {
  rawPos_ = rawEnd_ = raw_.get();
}

ByteInput::~ByteInput() { Close(); }

void ByteInput::Close() {
  if (zLive_) {
    inflateEnd(&z_);
    zLive_ = false;
  }
  // Without this, a later Read would call inflate on a stream already released.
  if (gz_ == Gz::kBody) gz_ = Gz::kEnd;
}

// Makes at least one unread raw byte available; false at the end.
bool ByteInput::FillRaw() {
  if (rawPos_ < rawEnd_) return true;
  if (rawEof_) return false;
  std::size_t n = reader_->Read(raw_.get(), kRawSize);
  if (n == 0) {
    rawEof_ = true;
    return false;
  }
  rawPos_ = raw_.get();
  rawEnd_ = rawPos_ + std::min(n, kRawSize);
  return true;
}

int ByteInput::RawByte() {
  if (!FillRaw()) return -1;
  return static_cast<unsigned char>(*rawPos_++);
}

util::Status ByteInput::Open() {
  // Peek two bytes without consuming them: in reader mode keep reading until
  // two are buffered or the input ends.
  while (rawEnd_ - rawPos_ < 2 && !rawEof_) {
    // Unread bytes move to the front first, so a source returning one byte per call still ends up
    // with both signature bytes side by side.
    std::size_t have = static_cast<std::size_t>(rawEnd_ - rawPos_);
    std::memmove(raw_.get(), rawPos_, have);
    std::size_t n = reader_->Read(raw_.get() + have, kRawSize - have);
    rawPos_ = raw_.get();
    rawEnd_ = rawPos_ + have + std::min(n, kRawSize - have);
    if (n == 0) rawEof_ = true;
  }
  if (rawEnd_ - rawPos_ < 2 || rawPos_[0] != '\x1F' || rawPos_[1] != '\x8B') {
    return util::Status::Ok();
  }

  // Negative window bits select raw deflate: zlib leaves the gzip header and trailer to ReadHeader
  // and ReadTrailer.
  if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) {
    return util::Status::Error("cannot start gzip decompressor");
  }
  zLive_ = true;
  util::Status header = ReadHeader();
  if (!header.ok()) {
    Close();
    return header;
  }
  gz_ = Gz::kBody;
  return util::Status::Ok();
}

util::Status ByteInput::ReadHeader() {
  unsigned long crc = crc32(0L, Z_NULL, 0);
  auto next = [&]() {
    int b = RawByte();
    if (b >= 0) {
      unsigned char c = static_cast<unsigned char>(b);
      crc = crc32(crc, &c, 1);
    }
    return b;
  };
  int fixed[10];
  for (int& b : fixed) {
    b = next();
    if (b < 0) return util::Status::Error(kShortHeader);
  }
  if (fixed[0] != 0x1F || fixed[1] != 0x8B || fixed[2] != 8) return util::Status::Error(kBadHeader);
  int flags = fixed[3];
  if ((flags & kFlagReserved) != 0) return util::Status::Error(kBadHeader);
  if ((flags & kFlagExtra) != 0) {
    int lo = next();
    int hi = next();
    if (lo < 0 || hi < 0) return util::Status::Error(kShortHeader);
    // The length is little-endian: bytes 0x05 0x01 skip 261 bytes.
    for (int n = lo | (hi << 8); n > 0; --n) {
      if (next() < 0) return util::Status::Error(kShortHeader);
    }
  }
  for (int flag : {kFlagName, kFlagComment}) {
    if ((flags & flag) == 0) continue;
    for (;;) {
      int b = next();
      if (b < 0) return util::Status::Error(kShortHeader);
      if (b == 0) break;
    }
  }
  if ((flags & kFlagHcrc) != 0) {
    // Taken before the two checksum bytes, which are read with RawByte so that they don't enter
    // the sum.
    unsigned long want = crc & 0xFFFF;
    int lo = RawByte();
    int hi = RawByte();
    if (lo < 0 || hi < 0) return util::Status::Error(kShortHeader);
    if (static_cast<unsigned long>(lo | (hi << 8)) != want) return util::Status::Error(kBadHeader);
  }
  // The output checksum and length restart here because ReadHeader runs once per member.
  crc_ = crc32(0L, Z_NULL, 0);
  size_ = 0;
  return util::Status::Ok();
}

// Reads and checks the 8-byte trailer of the member just ended.
bool ByteInput::ReadTrailer() {
  unsigned long field[2] = {0, 0};
  for (unsigned long& f : field) {
    for (int shift = 0; shift < 32; shift += 8) {
      int b = RawByte();
      if (b < 0) return false;
      f |= static_cast<unsigned long>(b) << shift;
    }
  }
  // size_ is masked because unsigned long may be 64 bits wide, while the trailer holds the length
  // modulo 2^32.
  return field[0] == crc_ && field[1] == (size_ & 0xFFFFFFFFUL);
}

std::size_t ByteInput::ReadGzip(char* dst, std::size_t cap) {
  std::size_t produced = 0;
  // Repeats while inflate consumes input without output, as with an empty member, since returning
  // 0 would signal the end.
  while (produced == 0 && gz_ == Gz::kBody) {
    if (!FillRaw()) {  // cut short inside a member
      gz_ = Gz::kEnd;
      break;
    }
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rawPos_));
    z_.avail_in = static_cast<uInt>(rawEnd_ - rawPos_);
    z_.next_out = reinterpret_cast<Bytef*>(dst);
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(cap, 1u << 30));
    uInt before = z_.avail_out;
    int rc = inflate(&z_, Z_NO_FLUSH);
    produced = before - z_.avail_out;
    // Bytes inflate left unread stay available; after Z_STREAM_END they begin with the trailer.
    rawPos_ = reinterpret_cast<const char*>(z_.next_in);
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(dst), static_cast<uInt>(produced));
    size_ += produced;
    // The checks below run in stream order, and a failure still returns the bytes produced by this
    // call.
    if (rc == Z_STREAM_END) {
      // Next member, if any: the stream ends cleanly only at a member boundary.
      if (!ReadTrailer() || !FillRaw() || !ReadHeader().ok() || inflateReset(&z_) != Z_OK) {
        gz_ = Gz::kEnd;
      }
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      gz_ = Gz::kEnd;  // damaged data: end where the damage is
    }
  }
  return produced;
}

std::string_view ByteInput::InMemory() {
  if (reader_ != nullptr || gz_ != Gz::kOff) return {};
  std::string_view all(rawPos_, static_cast<std::size_t>(rawEnd_ - rawPos_));
  rawPos_ = rawEnd_;
  return all;
}

std::size_t ByteInput::Read(char* dst, std::size_t cap) {
  if (gz_ != Gz::kOff) return gz_ == Gz::kBody ? ReadGzip(dst, cap) : 0;
  // Bytes buffered while peeking go out first; later reads fill dst directly, bypassing raw_.
  if (rawPos_ < rawEnd_) {
    std::size_t n = std::min(cap, static_cast<std::size_t>(rawEnd_ - rawPos_));
    std::memcpy(dst, rawPos_, n);
    rawPos_ += n;
    return n;
  }
  if (rawEof_) return 0;
  std::size_t n = reader_->Read(dst, cap);
  if (n == 0) rawEof_ = true;
  return std::min(n, cap);
}

}  // namespace lexora::text::internal
