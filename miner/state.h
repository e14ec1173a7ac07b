#ifndef LEXORA_MINER_STATE_H_
#define LEXORA_MINER_STATE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "miner/collector.h"
#include "miner/comparator.h"
#include "text/buffer.h"
#include "util/flat_table.h"
#include "word/forms.h"
#include "word/schema.h"

namespace lexora::miner {

// The four kinds of names an analysis lists.
enum class NameKind { kPerson, kOrg, kCountry, kPlace };

// Where a listed name was found: tokens [first, end) of the document's token
// stream (0 is the first token given to OnToken).
struct NameSpan {
  NameKind kind;
  std::string name;  // as in the list of its kind
  std::size_t first = 0, end = 0;
};

// Tokens [first, end) of the document's token stream.
struct TokenRange {
  std::size_t first = 0, end = 0;
};

// Where one keyword was found, and which of the four name kinds its schema
// entries give it (bit 1 << NameKind; 0: a common word).
struct TagPlaces {
  std::vector<TokenRange> ranges;  // in token order
  unsigned kinds = 0;
};

// What a state found in one document. Every list is present, empty when
// nothing was found.
struct StateResult {
  std::vector<std::string> Tags;  // keywords, most frequent first
  bool Slang = false;
  std::vector<std::string> People;     // tags of kind "лицо", byte order
  std::vector<std::string> Countries;  // "страна"
  std::vector<std::string> Org;        // "орг"
  std::vector<std::string> Geo;        // "гео"
  // Where each listed name matched, in token order, at most kMaxSpansPerName
  // for one name; filled only by a state that records spans. A step that adds
  // names to the lists appends their spans here, and they become mentions.
  std::vector<NameSpan> Spans;
  // Parallel to Tags: where each keyword stood; filled only by a state that
  // records places.
  std::vector<TagPlaces> Places;
};

// Turns the token stream of one document into keywords, entities and a slang
// flag. See state.cc for the search. One state serves one document on one
// thread: feed every token to OnToken, then call Finish once. The forms
// dictionary and the schema must outlive the state.
class State {
 public:
  // With `record_spans`, Finish also tells where each name matched; with
  // `record_places`, where each keyword stood.
  State(const word::forms::Index& lemmatizer, const word::Schema& schema, bool record_spans = false,
        bool record_places = false);

  void OnToken(std::string_view token);
  StateResult Finish();

  // A word with more forms than this is searched in its first kMaxForms only
  // (hyphenated words can have exponentially many).
  static constexpr std::size_t kMaxForms = 64;
  // Spans of one name beyond this many are not kept: a hostile text cannot
  // make the answer huge, and every name keeps its first ones.
  static constexpr std::size_t kMaxSpansPerName = 1000;

 private:
  static constexpr int kWindow = 5;

  // The forms of one window token as the search tries them, each with its
  // lookup as a key of its own (whose entry's labels are the form's generic
  // alternatives), computed once when the token enters the window. `chars`
  // holds the token and then every form that is not a part of it, so a form
  // that is (the token itself, the rest after initials) costs no copy.
  // Storage is reused from token to token.
  struct Forms {
    struct Form {
      std::size_t offset, length;      // in `chars`
      word::SchemaIndex::Probe probe;  // the form alone as a key
    };
    std::string chars;
    std::vector<Form> forms;

    std::string_view Text(const Form& f) const { return {chars.data() + f.offset, f.length}; }
    std::string_view Text(std::size_t i) const { return Text(forms[i]); }
  };

  // The forms of the tokens met so far in the document: a repeated token
  // (punctuation, prepositions, the document's own subjects) is copied from
  // here instead of being looked up in the dictionary and the schema again.
  // Open addressing over one arena; it stops taking tokens at kMaxCachedBytes,
  // so its memory is bounded whatever the document.
  class FormsCache {
   public:
    // Copies the token's forms into `out` when it is held.
    bool Get(std::string_view token, std::uint64_t hash, Forms& out) const;
    void Put(std::string_view token, std::uint64_t hash, const Forms& forms);

   private:
    struct Entry {
      std::size_t chars, chars_length, token_length, forms, forms_count;
    };
    std::string arena_;
    std::vector<Forms::Form> forms_;
    std::vector<Entry> entries_;
    util::FlatTable<std::uint32_t> slots_;  // 1 + entry index, 0 for an empty slot
    std::vector<std::uint64_t> hashes_;  // per entry
  };
  static constexpr std::size_t kMaxCachedBytes = std::size_t{1} << 20;

  // Placeholder slot k names a form of a window token (its ring entry and
  // form number) and is copied into `placeholders_` only before a generic
  // key is offered (its templates read the slots) or before its ring entry
  // takes the next token: no form is copied once per path through it.
  struct Slot {
    int ring = 0;
    std::size_t form = 0;
    bool pending = false;
  };
  void SetSlot(int k, int position, std::size_t form) {
    slots_[k] = Slot{(head_ + position) % kWindow, form, true};
  }
  void CopySlot(int k) {
    placeholders_[k].assign(forms_[slots_[k].ring].Text(slots_[k].form));
    slots_[k].pending = false;
  }
  void CopySlots() {
    for (int k = 0; k < kWindow; ++k) {
      if (slots_[k].pending) CopySlot(k);
    }
  }

  void Fill(Forms& forms, std::string_view token);
  Forms& At(int position) { return forms_[(head_ + position) % kWindow]; }
  void Shift(int n);
  void OnTact();
  void SearchKey(int n);
  void Descend(const word::SchemaIndex::Probe& probe, int n);
  void Skip(int n);
  void RecordSpans(int n);

  text::Buffer buffer_{kWindow};
  const word::forms::Index& lematizer_;
  word::Schema schema_;
  Placeholders placeholders_;
  Collector tag_collector_;
  Comparator comparator_;
  struct MetaHash {
    std::size_t operator()(const MetaRecord& r) const noexcept {
      return std::hash<std::string>{}(r.tag) * 31 + std::hash<std::string>{}(r.meta);
    }
  };
  std::unordered_set<MetaRecord, MetaHash> meta_;
  bool slang_ = false;
  bool record_spans_;
  bool record_places_;
  struct Place {
    std::uint32_t key;  // the collector's number of the keyword
    TokenRange tokens;
  };
  std::vector<Place> places_;
  std::size_t shifted_ = 0;  // tokens that have left the window
  std::vector<NameSpan> spans_;
  std::unordered_map<std::string, std::size_t> span_counts_;  // per name and kind

  // Ring parallel to `buffer_`: forms_[(head_ + i) % kWindow] belongs to the
  // token at window position i.
  std::array<Forms, kWindow> forms_;
  int head_ = 0;
  std::string key_;  // the key being built by the search
  std::array<Slot, kWindow> slots_;
  FormsCache cache_;
};

}  // namespace lexora::miner

#endif  // LEXORA_MINER_STATE_H_
