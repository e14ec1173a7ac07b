// Builds one language profile from running text.
//
//   lang_profile_tool [--han] [--top N] OUT.lng < text
//
// Reads the whole of standard input as one text, codes it exactly as the
// service does (TrgmMap), and writes the 1000 most frequent codes to OUT as
// big-endian 64-bit words, most frequent first; equal counts go by code in
// ascending order, so the same text always gives the same bytes. With --han
// (Chinese) the 1000 most frequent Han characters come first, then the 1000
// most frequent other codes. --top N prints the first N codes of the file,
// decoded, with their counts, on standard output.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lang/byte_source.h"
#include "lang/code_map.h"
#include "lang/coder.h"
#include "lang/profiles.h"
#include "lang/trgm.h"

namespace {

class FdSource final : public lexora::lang::ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::size_t Read(std::span<char> buf) override {
    for (;;) {
      ssize_t n = ::read(fd_, buf.data(), buf.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) {
        std::perror("read");
        std::exit(1);
      }
    }
  }

 private:
  int fd_;
};

using Row = std::pair<std::uint64_t, std::uint64_t>;  // code, count

bool IsHan(std::uint64_t code) {
  return code <= 0x10FFFF &&
         (lexora::lang::internal::Classify(static_cast<char32_t>(code)) &
          lexora::lang::internal::kHan) != 0 &&
         (lexora::lang::internal::Classify(static_cast<char32_t>(code)) &
          lexora::lang::internal::kValueMask) == code;
}

std::vector<Row> Top(std::vector<Row> rows, std::size_t n) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  if (rows.size() > n) rows.resize(n);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  bool han = false;
  std::size_t top = 0;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--han") {
      han = true;
    } else if (arg == "--top" && i + 1 < argc) {
      top = std::strtoul(argv[++i], nullptr, 10);
    } else if (out.empty() && !arg.starts_with("--")) {
      out = arg;
    } else {
      std::fprintf(stderr, "usage: lang_profile_tool [--han] [--top N] OUT.lng < text\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: lang_profile_tool [--han] [--top N] OUT.lng < text\n");
    return 2;
  }

  lexora::lang::CodeMap codes(1 << 16);
  FdSource in(0);
  lexora::lang::TrgmMap(in, codes);

  std::vector<Row> han_rows, other_rows;
  codes.ForEach([&](std::uint64_t code, std::uint64_t count) {
    (han && IsHan(code) ? han_rows : other_rows).emplace_back(code, count);
  });
  constexpr std::size_t kN = lexora::lang::kProfileCodes;
  std::vector<Row> rows;
  if (han) {
    rows = Top(han_rows, kN);
    if (rows.size() < kN) {
      std::fprintf(stderr, "only %zu Han characters in the text\n", rows.size());
      return 1;
    }
    for (const Row& r : Top(other_rows, kN)) rows.push_back(r);
  } else {
    rows = Top(other_rows, kN);
    if (rows.size() < kN) {
      std::fprintf(stderr, "only %zu distinct codes in the text\n", rows.size());
      return 1;
    }
  }

  std::string bytes;
  for (const Row& r : rows) {
    for (int shift = 56; shift >= 0; shift -= 8) {
      bytes += static_cast<char>((r.first >> shift) & 0xFF);
    }
  }
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
      std::fclose(f) != 0) {
    std::perror(out.c_str());
    return 1;
  }
  for (std::size_t i = 0; i < top && i < rows.size(); ++i) {
    std::printf("%zu\t%s\t%llu\n", i + 1, lexora::lang::DecodeCode(rows[i].first).c_str(),
                static_cast<unsigned long long>(rows[i].second));
  }
  return 0;
}
