#include "lang/profiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "lang/embedded_profiles.h"

namespace lexora::lang {
namespace {

constexpr std::size_t kMaxLanguages = 32;

// Slots for n codes: a load of at most 1/4, so that a lookup, more often than
// not of a code no profile holds, almost always ends at its first slot. A
// longer probe costs a mispredicted branch, which on Detect's inputs weighed
// more than the cache misses of a larger table: going from a load of 5/8 to
// one of 3/20 made Detect about 1.5 times as fast. The shipped profiles (9810
// distinct codes) take 64K slots of 10 bytes, 640 KiB.
std::size_t SlotsFor(std::size_t n) {
  std::size_t slots = 16;
  while (slots < n * 4) slots *= 2;
  return slots;
}

std::uint64_t ReadBigEndian(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

ProfileTable::ProfileTable() : ProfileTable(0) {}

ProfileTable::ProfileTable(std::size_t codes) {
  std::size_t slots = SlotsFor(codes);
  keys_ = std::make_unique<std::uint64_t[]>(slots);
  ids_ = std::make_unique<std::uint16_t[]>(slots);
  mask_ = slots - 1;
}

std::string ProfileTable::Languages(std::uint64_t code) const {
  std::string out;
  std::uint32_t set = sets_[Find(code)];
  for (std::size_t i = 0; i < languages_.size(); ++i) {
    if ((set >> i) & 1) {
      if (!out.empty()) out += ' ';
      out += languages_[i];
    }
  }
  return out;
}

void ProfileTable::Insert(std::uint64_t code, std::size_t language) {
  if (code == 0) return;  // never produced by the coding, so never matched
  std::size_t i = Hash(code) & mask_;
  while (keys_[i] != 0 && keys_[i] != code) i = (i + 1) & mask_;
  if (keys_[i] == 0) {
    keys_[i] = code;
    ++size_;
  }
  std::uint32_t set = sets_[ids_[i]] | (1u << language);
  auto it = std::find(sets_.begin(), sets_.end(), set);
  if (it == sets_.end()) it = sets_.insert(sets_.end(), set);
  ids_[i] = static_cast<std::uint16_t>(it - sets_.begin());
}

std::string LoadProfiles(std::span<const res::Blob> files,
                         std::span<const std::string_view> required, ProfileTable& table) {
  for (std::string_view name : required) {
    bool found = std::any_of(files.begin(), files.end(),
                             [name](const res::Blob& f) { return f.key == name; });
    if (!found) return "load file " + std::string(name) + " error: file does not exist";
  }
  std::vector<const res::Blob*> sorted;
  for (const res::Blob& f : files) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const res::Blob* a, const res::Blob* b) { return a->key < b->key; });
  if (sorted.size() > kMaxLanguages) return "load profiles error: too many files";
  std::vector<std::uint64_t> codes;
  for (const res::Blob* f : sorted) {
    if (f->bytes.size() < kProfileCodes * 8) {
      return "decode file " + std::string(f->key) + " error: " +
             (f->bytes.empty() ? "EOF" : "unexpected EOF");
    }
    for (std::size_t i = 0; i < kProfileCodes; ++i) {
      codes.push_back(ReadBigEndian(f->bytes.data() + i * 8));
    }
  }
  std::vector<std::uint64_t> distinct = codes;
  std::sort(distinct.begin(), distinct.end());
  std::size_t n = static_cast<std::size_t>(
      std::unique(distinct.begin(), distinct.end()) - distinct.begin());
  table = ProfileTable(n);
  for (std::size_t language = 0; language < sorted.size(); ++language) {
    table.languages_.push_back(std::string(sorted[language]->key.substr(0, 2)));
    for (std::size_t i = 0; i < kProfileCodes; ++i) {
      table.Insert(codes[language * kProfileCodes + i], language);
    }
  }
  return "";
}

const ProfileTable& BuiltInProfiles() {
  static const ProfileTable* const table = [] {
    static constexpr std::array<std::string_view, 11> kRequired = {
        "ar.lng", "de.lng", "el.lng", "en.lng", "es.lng", "fr.lng",
        "hy.lng", "it.lng", "ka.lng", "ru.lng", "zh.lng"};
    auto* t = new ProfileTable();
    std::string error = LoadProfiles(EmbeddedProfiles(), kRequired, *t);
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    return t;
  }();
  return *table;
}

}  // namespace lexora::lang
