/*
 * Parses the keyword frequency text in two passes: lines first fill raw counts and marks, then
 * every idf is computed, since the document total may stand on any line.
 */
#include "word/keyword_df.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "res/lines.h"

namespace lexora::word::keyword_df {

Table Table::Parse(std::string_view text) {
  Table t;
  std::vector<std::string_view> fields;
  res::ForEachLine(text, [&](std::string_view line) {
    fields.clear();
    // Running to `at == size` keeps an empty last field, so "key 5 " has three fields and is
    // skipped.
    for (std::size_t at = 0; at <= line.size();) {
      std::size_t space = line.find(' ', at);
      if (space == std::string_view::npos) space = line.size();
      fields.push_back(line.substr(at, space - at));
      at = space + 1;
    }
    if (fields.size() < 2 || fields.size() > 3 || fields[0].empty()) return;
    const bool marked = fields.size() == 3;
    const bool general = marked && fields[2] == "general";
    const bool source = marked && fields[2] == "source";
    if (marked && !general && !source) return;
    std::uint32_t n = 0;
    const std::string_view number = fields[1];
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    // Rejects trailing characters ("12x") and counts beyond 32 bits.
    if (ec != std::errc() || end != number.data() + number.size()) return;
    if (fields[0] == "documents" && !marked) {
      t.documents_ = n;
    } else {
      t.entries_.insert_or_assign(std::string(fields[0]), Entry{n, general, source});
    }
  });
  const double all = static_cast<double>(t.documents_) + 1;
  // With 999 documents and count 9: ln(1000 / 10), about 4.6; a count above the total goes
  // negative.
  for (auto& [key, entry] : t.entries_) entry.idf = std::log(all / (entry.count + 1.0));
  return t;
}

}  // namespace lexora::word::keyword_df
