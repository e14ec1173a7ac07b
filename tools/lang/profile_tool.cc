// Builds one language profile from running text.
//
//   lang_profile_tool [--han] [--top N] [--penalty P] [--against TEXT[=PROFILE]]...
//                     OUT.lng < text
//
// Reads the whole of standard input as one text, codes it exactly as the
// service does (TrgmMap), and writes the 1000 most frequent codes to OUT as
// big-endian 64-bit words, most frequent first; equal counts go by code in
// ascending order, so the same text always gives the same bytes. With --han
// (Chinese) the 1000 most frequent Han characters come first, then the 1000
// most frequent other codes. --top N prints the first N codes of the file,
// decoded, with their counts, on standard output.
//
// --against names the text of a related language written in the same script
// (repeatable). A profile only scores the codes it holds, so a code that is
// as frequent in a related language as in this one adds to this language's
// score on that language's texts and tells nothing. With --against, codes are
// ranked by their share of this text minus P (default 1) times their largest
// share of any related text (shares: a code's count over all code occurrences
// of a text) and only codes with a positive margin are kept. A related language given
// with its finished PROFILE scores the codes of that profile anyway, and a
// text of this language holding them would score for it: a code of such a
// profile is ranked by its share here alone.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unordered_set>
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

// A related language's text, its code counts and the codes of its finished
// profile (empty when it has none).
struct Related {
  lexora::lang::CodeMap codes{1 << 16};
  double total = 0;
  std::unordered_set<std::uint64_t> profile;
};

bool ReadRelated(const std::string& arg, Related& out) {
  std::string text = arg, profile;
  if (auto eq = arg.find('='); eq != std::string::npos) {
    text = arg.substr(0, eq);
    profile = arg.substr(eq + 1);
  }
  int fd = ::open(text.c_str(), O_RDONLY);
  if (fd < 0) {
    std::perror(text.c_str());
    return false;
  }
  FdSource in(fd);
  lexora::lang::TrgmMap(in, out.codes);
  ::close(fd);
  out.codes.ForEach([&](std::uint64_t, std::uint64_t n) { out.total += static_cast<double>(n); });
  if (!profile.empty()) {
    std::ifstream f(profile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!f.eof() && !f) {
      std::perror(profile.c_str());
      return false;
    }
    for (std::size_t i = 0; i + 8 <= bytes.size() && i < lexora::lang::kProfileCodes * 8; i += 8) {
      std::uint64_t code = 0;
      for (std::size_t b = 0; b < 8; ++b) code = code << 8 | static_cast<unsigned char>(bytes[i + b]);
      out.profile.insert(code);
    }
  }
  return true;
}

// The codes whose share exceeds `penalty` times their largest share of a
// related text, by that margin, best first; equal margins by code.
std::vector<Row> ByMargin(const std::vector<Row>& rows, double total,
                          const std::vector<Related>& related, double penalty, std::size_t n) {
  std::vector<std::pair<double, Row>> ranked;
  for (const Row& r : rows) {
    double share = static_cast<double>(r.second) / total;
    double other = 0;
    for (const Related& rel : related) {
      if (rel.profile.count(r.first) != 0) {
        other = 0;
        break;
      }
      other = std::max(other, static_cast<double>(rel.codes.Count(r.first)) / rel.total);
    }
    other *= penalty;
    if (share > other) ranked.emplace_back(share - other, r);
  }
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second.first < b.second.first;
  });
  std::vector<Row> out;
  for (std::size_t i = 0; i < ranked.size() && i < n; ++i) out.push_back(ranked[i].second);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  bool han = false;
  std::size_t top = 0;
  std::vector<Related> related;
  double penalty = 1;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--han") {
      han = true;
    } else if (arg == "--against" && i + 1 < argc) {
      related.emplace_back();
      if (!ReadRelated(argv[++i], related.back())) return 1;
    } else if (arg == "--penalty" && i + 1 < argc) {
      penalty = std::strtod(argv[++i], nullptr);
    } else if (arg == "--top" && i + 1 < argc) {
      top = std::strtoul(argv[++i], nullptr, 10);
    } else if (out.empty() && !arg.starts_with("--")) {
      out = arg;
    } else {
      std::fprintf(stderr, "usage: lang_profile_tool [--han] [--top N] [--penalty P] [--against TEXT[=PROFILE]]... OUT.lng < text\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: lang_profile_tool [--han] [--top N] [--penalty P] [--against TEXT[=PROFILE]]... OUT.lng < text\n");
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
  } else if (!related.empty()) {
    double total = 0;
    for (const Row& r : other_rows) total += static_cast<double>(r.second);
    rows = ByMargin(other_rows, total, related, penalty, kN);
    if (rows.size() < kN) {
      std::fprintf(stderr, "only %zu codes with a margin over the related texts\n", rows.size());
      return 1;
    }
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
