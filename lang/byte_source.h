#ifndef LEXORA_LANG_BYTE_SOURCE_H_
#define LEXORA_LANG_BYTE_SOURCE_H_

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace lexora::lang {

// A sequential reader of bytes. Read fills the front of `buf` and returns how
// many bytes it wrote; 0 means the end of the text or a read error (the coder
// treats both alike and reports neither). Not thread-safe.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(std::span<char> buf) = 0;
};

// Reads a string the caller keeps alive for the reader's life.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : rest_(text) {}
  std::size_t Read(std::span<char> buf) override {
    std::size_t n = rest_.size() < buf.size() ? rest_.size() : buf.size();
    if (n != 0) std::memcpy(buf.data(), rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
};

}  // namespace lexora::lang

#endif  // LEXORA_LANG_BYTE_SOURCE_H_
