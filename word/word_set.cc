/*
 * Turns word-list texts into WordSets: Load unpacks the gzip data, ReadData starts a set of fixed
 * expected size, and AddFields feeds it every lower-cased field through WordSet::Add. The set
 * copies the bytes it is given, so texts, line buffers and temporaries may go once Add returns.
 */
#include "word/word_set.h"

#include <string>
#include <vector>

#include "res/gzip.h"
#include "res/lines.h"

namespace lexora::word {
namespace {

// A sizing hint, not a limit: 10240 gives the entry table 32768 slots and its filter 4096 words.
// Past it the table grows but the filter does not, so more lookups get through to the table.
constexpr std::size_t kExpected = 10240;

void AddFields(std::string_view text, WordSet& set) {
  std::string lower;
  std::vector<std::string_view> fields;
  res::ForEachLine(text, [&](std::string_view line) {
    res::SplitFields(res::LowerLine(line, lower), fields);
    for (std::string_view f : fields) set.Add(f);
  });
}

}  // namespace

// A trailing "_" also counts: "a_" records the prefix "a" and an empty piece.
void WordSet::Add(std::string_view s) {
  strings_.Add(s);
  for (std::size_t at = s.find('_'); at != std::string_view::npos; at = s.find('_', at + 1)) {
    prefixes_.Add(s.substr(0, at));
    // Up to the next "_", or to the end (npos - at - 1 is past it).
    pieces_.Add(s.substr(at + 1, s.find('_', at + 1) - at - 1));
  }
}

WordSet stop::ReadData(std::span<const std::string_view> texts) {
  WordSet set(kExpected);
  for (std::string_view text : texts) AddFields(text, set);
  for (int n = 0; n < 100; ++n) set.Add(std::to_string(n));
  for (char c = 'a'; c <= 'z'; ++c) set.Add(std::string_view(&c, 1));
  // а..я, U+0430..U+044F: two bytes each, D0 B0..D0 BF then D1 80..D1 8F.
  static constexpr std::string_view kCyrillic =
      "абвгдежзийклмнопрстуфхцчшщъыьэюя";
  // Steps by whole letters: 64 bytes give 32 entries.
  for (std::size_t i = 0; i < kCyrillic.size(); i += 2) set.Add(kCyrillic.substr(i, 2));
  set.Add("");
  return set;
}

util::Status stop::Load(std::span<const unsigned char> first_gz,
                           std::span<const unsigned char> second_gz, WordSet& out) {
  res::Prepared first = res::PrepareData(first_gz);
  if (!first.status.ok()) return first.status;
  res::Prepared second = res::PrepareData(second_gz);
  if (!second.status.ok()) return second.status;
  const std::string_view texts[] = {first.text, second.text};
  // Reached only with both texts ready; they must outlive this call, since the array merely views
  // them.
  out = ReadData(texts);
  return {};
}

WordSet sequence::ReadData(std::string_view text) {
  WordSet set(kExpected);
  AddFields(text, set);
  return set;
}

util::Status sequence::Load(std::span<const unsigned char> gz, WordSet& out) {
  res::Prepared text = res::PrepareData(gz);
  if (!text.status.ok()) return text.status;
  // Replaces whatever the set held before.
  out = ReadData(text.text);
  return {};
}

}  // namespace lexora::word
