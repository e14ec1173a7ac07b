#ifndef LEXORA_WORD_WORD_SET_H_
#define LEXORA_WORD_WORD_SET_H_

// The stop-word and sequence lists that steer the classifiers, each twice:
// the general lists (word::stop, word::sequence) and the sentiment lists
// (word::tclass::stop, word::tclass::sequence), same rules, different texts.
//
// Texts: every line is lower-cased and split into fields; every field is one
// entry; several per line, blank lines and repeats are fine.
//  - stop list: built from two texts, then the built-in entries "0".."99",
//    the one-letter strings a..z and а..я (not ё), and "". Check(s) is true
//    when s is an entry or contains "@" or ":".
//  - sequence list: one text, no built-in entries. Check(s) is true when s
//    is an entry.
// Entries compare byte for byte with the classifier's tokens (stems joined
// with "|", words of an expression with "_").
//
// Thread safety: sets are only read after Init; Check may run on any number of
// threads at once without locks. Storage handles are empty and free to copy.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "util/function_ref.h"
#include "util/status.h"
#include "word/string_table.h"

namespace lexora::word {

// A word list as the classifier's token fetcher sees it.
//
// Besides Check, a list may give two hints to a caller that probes joins of
// words, w1 "_" w2 "_" ... wn, so that it can skip probes that cannot
// succeed. A hint must never be wrong; the defaults promise nothing, so a
// list that only implements Check is probed in full.
class Store {
 public:
  virtual ~Store() = default;
  virtual bool Check(std::string_view s) const = 0;

  // True only when Check accepts every join that has `word` among its words.
  virtual bool Absorbs(std::string_view /*word*/) const { return false; }

  // For `prefix` a join of leading words: false only when Check rejects every
  // longer join prefix "_" ... none of whose words this list Absorbs.
  virtual bool Extends(std::string_view /*prefix*/) const { return true; }

  // For `word` a word after the first of a join (p "_" word, p one word or
  // more): false only when, for every p, Check rejects p "_" word and
  // Extends(p "_" word) is false, apart from joins holding a word this list
  // Absorbs. Most words follow no entry's first word, so a caller that knows
  // this of a word skips the join of a word and the next one.
  virtual bool Follows(std::string_view /*word*/) const { return true; }

  // Calls each(join) for every join of two words, w1 "_" w2 with one "_",
  // that Check accepts or Extends (and perhaps for others), apart from joins
  // holding a word this list Absorbs, and returns true; a caller so learns
  // every such answer up front. The default, for a list that cannot tell
  // them, calls nothing and returns false.
  virtual bool EachPair(util::FunctionRef<void(std::string_view)> /*each*/) const {
    return false;
  }

};

// A set of strings. Besides the entries it keeps every part of an entry that
// ends just before one of its "_" ("a" and "a_b" for "a_b_c"), so Extends
// tells in one lookup whether any entry continues a given prefix with "_",
// and every piece between two "_" or after the last ("b" and "c" for
// "a_b_c"), so Follows tells whether a word may stand after a "_" in one.
//
// Most strings a classifier asks about are in neither table; a filter in front
// of each answers them without a lookup.
class WordSet {
 public:
  WordSet() = default;
  explicit WordSet(std::size_t expected)
      : strings_(expected), prefixes_(expected / 4), pieces_(expected / 4) {}
  void Add(std::string_view s);
  bool Contains(std::string_view s) const { return strings_.Contains(s); }
  // True when some entry begins with prefix "_".
  bool Extends(std::string_view prefix) const { return prefixes_.Contains(prefix); }
  // False only when no entry holds "_" word as its end or followed by "_",
  // so that no join p "_" word is an entry or begins one. A word holding "_"
  // may end up split differently in an entry: it always gives true.
  bool Follows(std::string_view word) const {
    return word.find('_') != std::string_view::npos || pieces_.Contains(word);
  }
  std::size_t size() const { return strings_.size(); }
  // Calls each(s) for every entry and every kept entry beginning that holds
  // exactly one "_".
  void EachPair(util::FunctionRef<void(std::string_view)> each) const {
    strings_.EachPair(each);
    prefixes_.EachPair(each);
  }

 private:
  // Strings in a table behind a filter.
  class Keys {
   public:
    Keys() = default;
    explicit Keys(std::size_t expected) : table_(expected), filter_(expected) {}
    void Add(std::string_view s) {
      table_.Intern(s);
      filter_.Add(s);
    }
    bool Contains(std::string_view s) const {
      return filter_.MayContain(s) && table_.Find(s) != StringTable::kNone;
    }
    std::size_t size() const { return table_.size(); }
    void EachPair(util::FunctionRef<void(std::string_view)> each) const {
      for (std::uint32_t id = 0; id < table_.size(); ++id) {
        const std::string_view s = table_.At(id);
        const std::size_t at = s.find('_');
        if (at != std::string_view::npos && s.find('_', at + 1) == std::string_view::npos) each(s);
      }
    }

   private:
    StringTable table_;
    KeyFilter filter_;
  };

  Keys strings_;
  Keys prefixes_;
  Keys pieces_;
};

namespace stop {

// Builds a stop set from decompressed texts, in order, plus the built-ins.
WordSet ReadData(std::span<const std::string_view> texts);

// True when s contains "@" or ":": the stop list accepts any such string.
inline bool Absorbs(std::string_view s) {
  // A plain loop: tokens are short, and find_first_of would call memchr once
  // per byte of s.
  for (const char c : s) {
    if (c == '@' || c == ':') return true;
  }
  return false;
}

// The stop test on one set: listed, or containing "@" or ":".
inline bool Check(const WordSet& set, std::string_view s) {
  return Absorbs(s) || set.Contains(s);
}

// Decompresses both gzip streams (first error returned, out untouched), then
// builds the set.
util::Status Load(std::span<const unsigned char> first_gz,
                                   std::span<const unsigned char> second_gz, WordSet& out);

}  // namespace stop

namespace sequence {

// Builds a sequence set from a decompressed text.
WordSet ReadData(std::string_view text);

util::Status Load(std::span<const unsigned char> gz, WordSet& out);

}  // namespace sequence

// The four module-level lists.
enum class ListId { kStop, kSequence, kTclassStop, kTclassSequence };

// The module-level set of a list (empty before its Init).
const WordSet& ModuleList(ListId id);

// One set as a classifier's list: the stop rules (an entry, or any string
// holding "@" or ":") or plain membership (sequence lists). The set must
// outlive the list.
class WordList final : public Store {
 public:
  enum class Rules { kStop, kSequence };
  WordList(const WordSet& set, Rules rules) : set_(&set), stop_rules_(rules == Rules::kStop) {}

  bool Check(std::string_view s) const override {
    return stop_rules_ ? stop::Check(*set_, s) : set_->Contains(s);
  }
  bool Absorbs(std::string_view word) const override {
    return stop_rules_ && stop::Absorbs(word);
  }
  bool Extends(std::string_view prefix) const override { return set_->Extends(prefix); }
  bool Follows(std::string_view word) const override {
    return Absorbs(word) || set_->Follows(word);
  }
  bool EachPair(util::FunctionRef<void(std::string_view)> each) const override {
    set_->EachPair(each);
    return true;
  }

 private:
  const WordSet* set_;
  bool stop_rules_;
};

// A handle without fields on one module-level list (tools and tests).
template <ListId kId>
class ListStorage final : public Store {
 public:
  bool Check(std::string_view s) const override { return List().Check(s); }
  bool Absorbs(std::string_view word) const override { return List().Absorbs(word); }
  bool Extends(std::string_view prefix) const override { return List().Extends(prefix); }
  bool Follows(std::string_view word) const override { return List().Follows(word); }
  bool EachPair(util::FunctionRef<void(std::string_view)> each) const override {
    return List().EachPair(each);
  }

 private:
  static WordList List() {
    constexpr bool kStopRules = kId == ListId::kStop || kId == ListId::kTclassStop;
    return WordList(ModuleList(kId),
                    kStopRules ? WordList::Rules::kStop : WordList::Rules::kSequence);
  }
};

namespace stop {
// Loads the two embedded general "/words/stop" texts into the module-level
// set and releases them. Start-up only.
util::Status Init();
util::Status Init(WordSet& out);  // the same into `out`
// The general stop list.
using Storage = ListStorage<ListId::kStop>;
}  // namespace stop

namespace sequence {
// Loads the embedded general "/words/sequence" text. Start-up only.
util::Status Init();
util::Status Init(WordSet& out);  // the same into `out`
// The general sequence list.
using Storage = ListStorage<ListId::kSequence>;
}  // namespace sequence

// The sentiment classifier's lists.
namespace tclass {
namespace stop {
// Loads the two embedded sentiment "/words/stop" texts. Start-up only.
util::Status Init();
util::Status Init(WordSet& out);  // the same into `out`
using Storage = ListStorage<ListId::kTclassStop>;
}  // namespace stop
namespace sequence {
// Loads the embedded sentiment "/words/sequence" text. Start-up only.
util::Status Init();
util::Status Init(WordSet& out);  // the same into `out`
using Storage = ListStorage<ListId::kTclassSequence>;
}  // namespace sequence
}  // namespace tclass

}  // namespace lexora::word

#endif  // LEXORA_WORD_WORD_SET_H_
