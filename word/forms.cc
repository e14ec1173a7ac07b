#include "word/forms.h"

#include <string>
#include <vector>

#include "res/gzip.h"
#include "res/lines.h"

namespace lexora::word::forms {
namespace {

// Room for the strings of a text of this size: at most one per 8 bytes
// (a Cyrillic word and its separator), up to the dictionary's 4194304 forms.
std::size_t ExpectedStrings(std::size_t text_bytes) {
  constexpr std::size_t kForms = 4194304;
  return std::min(kForms, text_bytes / 8 + 16);
}

// The 33 lower-case Cyrillic letters а..я and ё.
bool IsInitial(int cp) { return (cp >= 0x0430 && cp <= 0x044F) || cp == 0x0451; }

// When word begins with initials, the rest to look up instead:
// "а.б.X" (X not empty) gives X; "а.бX" (X not starting with ".") gives "бX"
// minus its first letter, i.e. the word from its third character.
bool InitialsRest(std::string_view word, std::string_view* rest) {
  std::size_t pos = 0;
  std::size_t len = 0;
  if (word.empty() || !IsInitial(res::DecodeChar(word, pos, &len))) return false;
  pos += len;
  if (pos >= word.size() || word[pos] != '.') return false;
  pos += 1;
  if (pos >= word.size() || !IsInitial(res::DecodeChar(word, pos, &len))) return false;
  const std::size_t third = pos;  // the second letter is the third character
  pos += len;
  if (pos >= word.size()) return false;  // "а.б"
  if (word[pos] != '.') {
    *rest = word.substr(third);
    return true;
  }
  if (pos + 1 >= word.size()) return false;  // "а.б."
  *rest = word.substr(pos + 1);
  return true;
}

// An upper bound on the fields of a text whose fields are separated by ASCII
// white space (the dictionary's are): one more than the separator bytes.
std::size_t ExpectedFields(std::string_view text) {
  std::size_t n = 1;
  for (char c : text) n += static_cast<unsigned char>(c) <= ' ';
  return n;
}

}  // namespace

// The strings of the index are at most the text's bytes, its pairs at most
// its fields: with room for both made up front nothing is copied while it
// grows. Room that is reserved but never written costs no resident memory.
Index Index::Build(std::string_view text) {
  ListIndex::Builder builder(ExpectedStrings(text.size()), text.size(), ExpectedFields(text));
  std::vector<std::string_view> fields;
  res::ForEachLine(text, [&](std::string_view line) {
    res::SplitFields(line, fields);
    if (fields.empty()) return;
    builder.AddKeys(fields, fields[0]);
  });
  Index index;
  index.index_ = std::move(builder).Finish();
  return index;
}

void Index::EachForm(std::string_view word, FormVisitor visit) const { Walk(word, visit, 0); }

// Returns false when visit stopped the enumeration. The initials rule is a
// tail call and runs as a loop, so a long chain of initials needs no stack.
bool Index::Walk(std::string_view word, FormVisitor visit, int splits) const {
  for (;;) {
    if (!visit(word)) return false;
    const ListIndex::Values lemmas = index_.Find(word);
    if (!lemmas.empty()) {
      for (std::size_t i = 0; i < lemmas.size(); ++i) {
        if (!util::Same(lemmas[i], word) && !visit(lemmas[i])) return false;
      }
      return true;
    }
    std::string_view rest;
    if (!InitialsRest(word, &rest)) break;
    word = rest;
  }
  const std::size_t hyphen = word.find('-');
  if (hyphen == std::string_view::npos || splits >= kMaxHyphenSplits ||
      word.size() > kMaxHyphenWordBytes) {
    return true;
  }
  const std::string_view left = word.substr(0, hyphen);
  const std::string_view right = word.substr(hyphen + 1);
  std::string joined;
  return Walk(
      left,
      [&](std::string_view l) {
        return Walk(
            right,
            [&](std::string_view r) {
              joined.assign(l);
              joined += '-';
              joined += r;
              return joined == word || visit(joined);
            },
            splits + 1);
      },
      splits + 1);
}

util::Status Load(std::span<const unsigned char> gz, Index& out) {
  res::Prepared text = res::PrepareData(gz);
  if (!text.status.ok()) return text.status;
  out = Index::Build(text.text);
  return {};
}

}  // namespace lexora::word::forms
