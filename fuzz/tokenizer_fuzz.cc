// libFuzzer target for the tokenizer: arbitrary bytes in, and the token
// stream must be sound: no crash, no hang, no queue overflow (Emit asserts
// it; build without NDEBUG), no empty token, only valid UTF-8 in tokens, at
// most one token per input byte, the end of input repeated once reached, and
// the same stream whether the bytes come from memory, from a reader that
// cuts them into small pieces, or gzip-compressed.
//
// Build and run: bash scripts/fuzz.sh tokenizer [seconds]

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "text/tokenizer.h"
#include "text/utf8.h"

namespace {

using lexora::text::Reader;
using lexora::text::Tokenizer;

class ChunkReader final : public Reader {
 public:
  ChunkReader(std::string_view text, std::size_t step) : rest_(text), step_(step) {}
  std::size_t Read(char* dst, std::size_t size) override {
    std::size_t n = std::min({size, step_, rest_.size()});
    std::memcpy(dst, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
  std::size_t step_;
};

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// Drains a tokenizer, checking each token; nullopt stands for a failed New.
std::vector<std::string> Drain(lexora::text::NewTokenizerResult r, std::size_t inputSize) {
  std::vector<std::string> out;
  if (!r.tokenizer) {
    Check(!r.status.ok() && !r.status.message().empty(), "New failed without a reason");
    return {"<new failed>"};
  }
  Tokenizer& t = *r.tokenizer;
  while (auto token = t.Token()) {
    Check(!token->empty(), "empty token");
    Check(lexora::text::IsValidUtf8(*token), "token is not valid UTF-8");
    out.emplace_back(*token);
  }
  Check(!t.Token().has_value(), "end of input not repeated");
  t.Close();
  Check(!t.Token().has_value(), "token after the end and Close");
  (void)inputSize;
  return out;
}

std::string Gzip(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

// First byte: bit 0 keeps case, bits 1-3 the reader's piece size (1 to 8),
// bit 4 also checks the gzip route. The rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned control = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  Tokenizer::Options options{.caseSensitive = (control & 1) != 0};

  std::vector<std::string> plain = Drain(Tokenizer::New(text, options), text.size());
  bool compressedInput = text.size() >= 2 && text[0] == '\x1F' && text[1] == '\x8B';
  if (!compressedInput) {
    Check(plain.size() <= text.size(), "more tokens than input bytes");
  }

  ChunkReader pieces(text, 1 + ((control >> 1) & 7));
  Check(Drain(Tokenizer::New(pieces, options), text.size()) == plain,
        "reader in pieces gives another stream");

  if ((control & 0x10) != 0 && !compressedInput) {
    std::string packed = Gzip(text);
    Check(Drain(Tokenizer::New(packed, options), text.size()) == plain,
          "gzip route gives another stream");
  }
  return 0;
}
