#ifndef LEXORA_LANG_PROFILES_H_
#define LEXORA_LANG_PROFILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "res/blob.h"
#include "util/status.h"

namespace lexora::lang {

// Profile files: one per language, named "<two-letter code>.lng", a plain
// sequence of big-endian 64-bit codes without a header, most frequent first.
// The first kProfileCodes codes are read; the rest of a file is ignored.
inline constexpr std::size_t kProfileCodes = 1000;

// The profile table: which languages' profiles hold a code. Built once and
// read-only afterwards, so any number of threads may read it without a lock.
//
// Layout: an open-addressing table of codes (linear probing without wrapping
// round: a tail of spare slots follows the last home slot; code 0 marks an
// empty slot, the coding never yields 0) with a parallel array of set ids;
// set id s names a set of languages, sets()[s] its bit mask over languages()
// (bit i = languages()[i]). Set id 0 is the empty set, the answer for an
// absent code. Detect counts hits per set id and spreads them over the
// languages once at the end.
//
// A lookup reads a code's home slot and the slot after it and picks the id
// without a branch: whether a code of the text is in a profile is close to a
// coin toss, and a branch on it would be mispredicted half the time. Codes
// that were pushed two or more slots past their home are rare; their home
// slot's id carries kFar, and only then does a lookup probe on.
class ProfileTable {
 public:
  ProfileTable();

  // The home slot of `code` in a table of 2^(64 - shift) slots: the top bits
  // of a product with an odd constant (Fibonacci hashing). The product is a
  // bijection on 64 bits, so a larger table always parts any two codes.
  static std::size_t Hash(std::uint64_t code, unsigned shift) {
    return static_cast<std::size_t>((code * 0x9E3779B97F4A7C15ull) >> shift);
  }

  // Languages in load order (ascending file name order).
  const std::vector<std::string>& languages() const { return languages_; }
  // Bit masks of the language sets; index 0 is the empty set.
  const std::vector<std::uint32_t>& sets() const { return sets_; }
  // The number of codes held.
  std::size_t size() const { return size_; }

  // Marks, in the id of a home slot, that a code with that home lies two or
  // more slots past it. Set ids stay below it: there are at most as many sets
  // as codes, and at most 32 profiles of 1000 codes.
  static constexpr std::uint16_t kFar = 0x8000;

  // The lookup arrays, copied out so that a scoring loop can hold them in
  // registers. Valid while the table lives.
  struct View {
    const std::uint64_t* keys;
    const std::uint16_t* ids;
    unsigned shift;

    // The set id of `code`, 0 when no profile holds it.
    std::uint16_t Find(std::uint64_t code) const {
      std::size_t i = Hash(code, shift);
      std::uint16_t id0 = ids[i];
      std::uint16_t found = static_cast<std::uint16_t>((keys[i] == code ? id0 : 0) |
                                                       (keys[i + 1] == code ? ids[i + 1] : 0));
      if (id0 & kFar) [[unlikely]] {
        return FindFar(code, i);
      }
      return static_cast<std::uint16_t>(found & ~kFar);
    }
    std::uint16_t FindFar(std::uint64_t code, std::size_t i) const {
      for (;; ++i) {
        std::uint64_t k = keys[i];
        if (k == code) return static_cast<std::uint16_t>(ids[i] & ~kFar);
        if (k == 0) return 0;
      }
    }
  };
  View view() const { return View{keys_.get(), ids_.get(), shift_}; }

  // The set id of `code`, 0 when no profile holds it.
  std::uint16_t Find(std::uint64_t code) const { return view().Find(code); }

  // The languages holding `code` as language codes separated by single
  // spaces, in load order; "" when none.
  std::string Languages(std::uint64_t code) const;

 private:
  friend util::Status LoadProfiles(std::span<const res::Blob>, std::span<const std::string_view>,
                                   ProfileTable&);
  explicit ProfileTable(std::size_t slots);
  // False when the probe would run past the tail.
  [[nodiscard]] bool Insert(std::uint64_t code, std::size_t language);

  std::vector<std::string> languages_;
  std::vector<std::uint32_t> sets_{0};
  std::unique_ptr<std::uint64_t[]> keys_;
  std::unique_ptr<std::uint16_t[]> ids_;
  std::size_t slots_ = 0;  // home slots, a power of two; the arrays hold kTail more
  unsigned shift_ = 64;    // 64 - log2(slots_)
  std::size_t size_ = 0;
};

// Builds `table` from profile files, in ascending order of their names; the
// language code is the first two characters of a name. Every name listed in
// `required` must be among the files. Returns ok, or the error whose text is
// the start-up failure text:
//   "load file <name> error: <reason>"    a required file is missing
//   "decode file <name> error: <reason>"  a file shorter than 1000 codes
// A failure leaves `table` unspecified.
util::Status LoadProfiles(std::span<const res::Blob> files,
                          std::span<const std::string_view> required, ProfileTable& table);

// The seventeen profiles compiled into the program ("ar.lng" ... "zh.lng"),
// loaded on first use, which is during program initialisation: a program that
// links Detect loads them before main runs. A failure prints its text on standard
// error and ends the process with status 1. Thread-safe.
const ProfileTable& BuiltInProfiles();

}  // namespace lexora::lang

#endif  // LEXORA_LANG_PROFILES_H_
