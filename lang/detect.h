#ifndef LEXORA_LANG_DETECT_H_
#define LEXORA_LANG_DETECT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lang/byte_source.h"
#include "lang/profiles.h"

namespace lexora::lang {

// The language of a text: "ar", "be", "bg", "de", "el", "en", "es", "fr",
// "hy", "it", "ka", "kk", "mk", "ru", "sr", "uk" or "zh", or "??" when no code
// of the text is in any profile.
// A text more than half of whose letters are in a script that only one
// language of the profiles writes (Arabic, Armenian, Georgian, Greek, Han)
// gets that language. Otherwise each code occurrence of the text scores one
// point for every language whose profile holds the code; the highest score
// wins; among equal scores Russian ("ru") wins, then the language code that
// sorts first. A neighbour of Russian (be, bg, kk, mk, sr, uk) that wins with
// fewer than 12 points is read as Russian: so little evidence is more often a
// short Russian text. So is a neighbour when the text holds a letter that
// Russian writes and it never does (ы or э for Bulgarian, ъ for Ukrainian, и
// for Belarusian, я for Serbian; Bulgarian writes ь only before о). Never
// fails; read errors end the text. Thread-safe: reads only the built-in
// profiles.
std::string Detect(ByteSource& text);
std::string Detect(std::string_view text);

// The same against another profile table (for tests and tools).
std::string Detect(std::string_view text, const ProfileTable& profiles);

// The ranking Detect picks from when no single script decides: every
// language with a nonzero score, with its score (the number of code
// occurrences of the text that its profile holds), best first, equal scores
// with "ru" first, then by language code. Detect then gives the first language of this list
// (or Russian for a neighbour ruled out as above), "??" when it is empty. For tests and tools.
std::vector<std::pair<std::string, std::uint64_t>> Scores(std::string_view text,
                                                          const ProfileTable& profiles);

// The similarity of two texts from 0 to 1: the share of codes common to both
// among all distinct codes of the two (intersection over union); how often a
// code occurs does not matter. Two texts without letters give 1. The two texts
// are coded at the same time on two threads, each into its own map; memory
// grows with the number of distinct codes, not with the text. Thread-safe.
// The sources are read to their end and must not be used by anyone else
// during the call.
double Compare(ByteSource& a, ByteSource& b);
double Compare(std::string_view a, std::string_view b);

}  // namespace lexora::lang

#endif  // LEXORA_LANG_DETECT_H_
