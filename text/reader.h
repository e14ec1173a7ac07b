#ifndef LEXORA_TEXT_READER_H_
#define LEXORA_TEXT_READER_H_

#include <cstddef>
#include <istream>
#include <string_view>

namespace lexora::text {

// A source of bytes read front to back.
class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to `size` (> 0) bytes into `dst` and returns how many were read.
  // Returns 0 only at the end of the input; a source that fails returns 0 as
  // well (readers of text treat a failure like the end). May block.
  virtual std::size_t Read(char* dst, std::size_t size) = 0;
};

// Reads the bytes of a view. The bytes must stay alive and unchanged while the
// reader is in use.
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string_view text) : rest_(text) {}
  std::size_t Read(char* dst, std::size_t size) override;

 private:
  std::string_view rest_;
};

// Reads a std::istream until its end or its first failure. The stream must
// outlive the reader.
class IstreamReader final : public Reader {
 public:
  explicit IstreamReader(std::istream& in) : in_(in) {}
  std::size_t Read(char* dst, std::size_t size) override;

 private:
  std::istream& in_;
};

}  // namespace lexora::text

#endif  // LEXORA_TEXT_READER_H_
