#ifndef LEXORA_MINER_MENTIONS_H_
#define LEXORA_MINER_MENTIONS_H_

// Where the names of an analysis stand in the fields as sent.
//
// The finder walks a field as a reader sees it and matches the words of each
// listed name against its words: a text word matches a name word when both,
// lower-cased with ё read as е, share the name word's stem (the word less its
// last letters: none up to 3 letters, one up to 5, two beyond) and the text
// word adds at most a short ending (2 letters after a stem of 3 letters or
// fewer, else 4), so that "Москве" is a mention of "москва". The words of a
// name follow each other with only spaces or hyphens between them; a person
// of several words is also found by the last word alone ("Путина" for
// "владимир путин"). Where matches overlap, the earlier list wins (people,
// organisations, countries, places), then the longer match, then the earlier.
//
// Offsets count Unicode code points of the field as sent, end exclusive: a
// caller cuts a mention with its own string functions. Each byte that is not
// valid UTF-8 counts as one code point. In HTML, tags, comments and the
// contents of script and style elements are not read; a mention never spans
// a tag; a character reference inside a mention is read as its character and
// counted by its source text (the mention of "AT&amp;T" is 8 code points).
//
// Cost: linear in the field, times the number of distinct stem lengths of
// the names' words (a handful); the names are indexed by their first word.
//
// Thread safety: a pure function.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::miner {

enum class NameKind { kPerson, kOrg, kCountry, kPlace };

struct Name {
  NameKind kind;
  std::string name;  // as in the answer's lists
};

struct Mention {
  NameKind kind;
  std::string name;
  std::string text;  // the field's own characters from start to end
  std::size_t start = 0;
  std::size_t end = 0;
};

// The mentions of `names` in `field`, in text order, without overlaps.
std::vector<Mention> FindMentions(std::string_view field, bool is_html, std::span<const Name> names);

}  // namespace lexora::miner

#endif  // LEXORA_MINER_MENTIONS_H_
