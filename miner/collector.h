#ifndef LEXORA_MINER_COLLECTOR_H_
#define LEXORA_MINER_COLLECTOR_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "word/keyword_df.h"
#include "util/hash.h"

namespace lexora::miner {

// Counts, for one document, in how many tacts (sentences) each keyword
// occurred, and ranks the keywords at the end.
//
// Data layout: every counter packs two 32-bit halves into one word. The high
// half is the stamp of the tact in which the key was last counted, the low half
// the number of tacts in which it was counted. `tact_` holds the current tact
// number in its high half and zero in its low half; it starts at 1 << 32 so
// that a key never counted (value 0) always differs from the current tact.
// Ending a tact is one addition: no clearing pass, no second map. Beside the
// counter each key keeps the number of its first push, its place in the text.
//
// Which keys are returned depends on their counts (and on the corpus's
// marks below) alone; their order is their importance: the count weighted
// by how specific the key is, an inverse document frequency from the news
// corpus (word::keyword_df), which for a name of the text (a person, a
// body, a country or a place) is at least that of a key few documents hold,
// and doubled for a key of the title: one first pushed before the first
// Merge (the analysis reads the title first and ends it with a full stop).
// A key that many news of every subject hold (доля, граница) so sinks below
// the subjects and names of the text. Equal importance goes to the higher
// count, then to the key fewer corpus documents hold, then to the one met
// first.
//
// Before the counts are ranked, the keys that say nothing about the text
// leave. A key the corpus marks a news source's own name is never what a text
// is about. A key it marks general (common in the news of every subject
// alike) stays only where the title holds it. A common noun, a key that is
// no name of the text and that the corpus holds in kCommonDocuments
// documents or more (доля, граница, машина: any news may mention it), stays
// only where the text makes it its subject: the title holds it, or it is
// counted in kSubjectCount sentences or more and at least kSubjectShare as
// often as the most counted key that may stand and is no name (in a text
// where no such key repeats, one sentence is enough). A word the corpus
// does not hold that often (гробница, хет-трик) is specific enough to stay
// as found.
//
// Not thread-safe: a collector belongs to one token state on one thread.
class Collector {
 public:
  // `limit` is how many of the highest counts are kept, `coeff` the threshold
  // relative to the highest count (a key passes with count >= coeff * max);
  // `df` weighs the keys and tells general keys and common nouns (an empty
  // table: none is general or common, ties in text order). The table must
  // outlive the collector.
  Collector(int limit, double coeff, const word::keyword_df::Table& df);
  Collector(int, double, word::keyword_df::Table&&) = delete;  // would dangle

  // Counts one occurrence of the key in the current tact; repeats within the
  // tact cost one lookup and allocate nothing. `name`: the key is here a
  // name the text gives (a person, a body, a country, a place); once is
  // enough. Returns the key's number: 0 for the first key pushed, 1 for the
  // next new one, and so on.
  std::uint32_t Push(std::string_view key, bool name = false);

  // Closes the current tact: later pushes belong to a new one.
  void Merge() { tact_ = ((tact_ >> 32) + 1) << 32; }

  // The ranked keys: of the keys that say something about the text (see
  // above), those whose count is at least `coeff` times the highest count, the
  // `limit` highest counts kept together with every key that ties with the
  // smallest kept count (so the list may be longer than `limit`), most
  // important first (see above); "_" in a key becomes a space.
  // `numbers`, when not null, gets each ranked key's number (see Push).
  // Destroys the counts: call once, as the last use.
  std::vector<std::string> Finish(std::vector<std::uint32_t>* numbers = nullptr);

  // A key's importance: count * (idf + kIdfBase) * (kTitleFactor for a key
  // of the title, else 1), idf = ln((documents + 1) / (held + 1)) with the
  // corpus's documents and those that hold the key, for a name at most
  // kNameShare of the documents. The constants were chosen on training
  // articles of the news corpora (see tools/models/keywords-judged.md):
  // kIdfBase keeps the count in play against rarity.
  static constexpr double kIdfBase = 2.0;
  static constexpr double kNameShare = 0.002;
  static constexpr double kTitleFactor = 2.0;
  // When a common noun is the text's subject (see above). Chosen on training
  // articles of the news corpora (see tools/models/keywords-judged.md).
  static constexpr std::uint32_t kCommonDocuments = 2;
  static constexpr std::uint64_t kSubjectCount = 2;
  static constexpr double kSubjectShare = 0.25;

 private:
  struct Counter {
    std::uint64_t value;  // tact stamp and count, see above
    std::uint32_t first;  // number of the key's first push
    bool name;            // pushed as a name at least once
    bool title;           // pushed in the first tact
  };
  util::StringMap<Counter> counters_;
  int limit_;
  double coeff_;
  const word::keyword_df::Table& df_;
  std::uint64_t tact_ = std::uint64_t{1} << 32;
};

}  // namespace lexora::miner

#endif  // LEXORA_MINER_COLLECTOR_H_
