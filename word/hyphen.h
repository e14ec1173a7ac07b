#ifndef LEXORA_WORD_HYPHEN_H_
#define LEXORA_WORD_HYPHEN_H_

// Bounds on splitting hyphenated words, shared by the forms dictionary and
// the stemmer so that both treat the same words as splittable.
//  - kMaxHyphenSplits: the right part of a split is split again at most this
//    many times in all; the part after the last split keeps its hyphens (this
//    bounds the recursion for hostile input);
//  - kMaxHyphenWordBytes: a longer word is not split at all. No dictionary or
//    table entry is that long, and every combination would copy the whole word
//    (a megabyte chain "ок-ок-..." took seconds and gigabytes).

#include <cstddef>

namespace lexora::word {

inline constexpr int kMaxHyphenSplits = 16;
inline constexpr std::size_t kMaxHyphenWordBytes = 256;

}  // namespace lexora::word

#endif  // LEXORA_WORD_HYPHEN_H_
