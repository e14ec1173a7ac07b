#include "lang/profiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "lang/embedded_profiles.h"

namespace lexora::lang {
namespace {

constexpr std::size_t kMaxLanguages = 32;

// Slots for n codes: a load of at most 1/4, so that nearly every code lies in
// its home slot or the one after, where a lookup finds it without a branch.
// The shipped profiles (13906 distinct codes) take 64K slots of 10 bytes,
// 640 KiB; 266 of their codes lie further out. Measured on Detect over
// eleven profiles (9635 codes), a table of 32K slots (more codes further
// out) and one of 128K slots (more cache misses) were both slower.
std::size_t SlotsFor(std::size_t n) {
  std::size_t slots = 16;
  while (slots < n * 4) slots *= 2;
  return slots;
}

// Spare slots after the last home slot, into which probes run on; a table
// whose probes would run further is built again with twice the slots.
constexpr std::size_t kTail = 64;

std::uint64_t ReadBigEndian(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

ProfileTable::ProfileTable() : ProfileTable(SlotsFor(0)) {}

ProfileTable::ProfileTable(std::size_t slots) {
  keys_ = std::make_unique<std::uint64_t[]>(slots + kTail);  // value-initialised: empty
  ids_ = std::make_unique<std::uint16_t[]>(slots + kTail);
  slots_ = slots;
  shift_ = 64;
  for (std::size_t n = slots; n > 1; n /= 2) --shift_;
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

bool ProfileTable::Insert(std::uint64_t code, std::size_t language) {
  if (code == 0) return true;  // never produced by the coding, so never matched
  std::size_t home = Hash(code, shift_);
  std::size_t i = home;
  while (keys_[i] != 0 && keys_[i] != code) {
    // The last slot stays empty, so that every probe ends within the arrays.
    if (++i == slots_ + kTail - 1) return false;
  }
  if (keys_[i] == 0) {
    keys_[i] = code;
    ++size_;
    if (i - home >= 2) ids_[home] |= kFar;
  }
  std::uint16_t far = ids_[i] & kFar;
  std::uint32_t set = sets_[ids_[i] & ~kFar] | (1u << language);
  auto it = std::find(sets_.begin(), sets_.end(), set);
  if (it == sets_.end()) it = sets_.insert(sets_.end(), set);
  ids_[i] = static_cast<std::uint16_t>(static_cast<std::size_t>(it - sets_.begin()) | far);
  return true;
}

util::Status LoadProfiles(std::span<const res::Blob> files,
                          std::span<const std::string_view> required, ProfileTable& table) {
  for (std::string_view name : required) {
    bool found = std::any_of(files.begin(), files.end(),
                             [name](const res::Blob& f) { return f.key == name; });
    if (!found) {
      return util::Status::Error("load file " + std::string(name) + " error: file does not exist");
    }
  }
  std::vector<const res::Blob*> sorted;
  for (const res::Blob& f : files) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const res::Blob* a, const res::Blob* b) { return a->key < b->key; });
  if (sorted.size() > kMaxLanguages) {
    return util::Status::Error("load profiles error: too many files");
  }
  std::vector<std::uint64_t> codes;
  for (const res::Blob* f : sorted) {
    if (f->bytes.size() < kProfileCodes * 8) {
      return util::Status::Error("decode file " + std::string(f->key) +
                                 " error: " + (f->bytes.empty() ? "EOF" : "unexpected EOF"));
    }
    for (std::size_t i = 0; i < kProfileCodes; ++i) {
      codes.push_back(ReadBigEndian(f->bytes.data() + i * 8));
    }
  }
  std::vector<std::uint64_t> distinct = codes;
  std::sort(distinct.begin(), distinct.end());
  std::size_t n =
      static_cast<std::size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
  for (std::size_t slots = SlotsFor(n);; slots *= 2) {
    table = ProfileTable(slots);
    bool fits = true;
    for (std::size_t language = 0; language < sorted.size() && fits; ++language) {
      table.languages_.push_back(std::string(sorted[language]->key.substr(0, 2)));
      for (std::size_t i = 0; i < kProfileCodes && fits; ++i) {
        fits = table.Insert(codes[language * kProfileCodes + i], language);
      }
    }
    if (fits) return util::Status::Ok();
  }
}

const ProfileTable& BuiltInProfiles() {
  static const ProfileTable* const table = [] {
    static constexpr std::array<std::string_view, 17> kRequired = {
        "ar.lng", "be.lng", "bg.lng", "de.lng", "el.lng", "en.lng", "es.lng", "fr.lng", "hy.lng",
        "it.lng", "ka.lng", "kk.lng", "mk.lng", "ru.lng", "sr.lng", "uk.lng", "zh.lng"};
    auto* t = new ProfileTable();
    const util::Status loaded = LoadProfiles(EmbeddedProfiles(), kRequired, *t);
    if (!loaded.ok()) {
      std::fprintf(stderr, "%s\n", loaded.message().c_str());
      std::exit(1);
    }
    return t;
  }();
  return *table;
}

}  // namespace lexora::lang
