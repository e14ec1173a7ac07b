/*
 * Collects keywords and names from a token stream through a five-token window. Each step looks for
 * phrases that begin at the window's head, hands the keywords to the collector and the labelled
 * names to a set, then moves on by the length of the match. Call OnToken for each token in order
 * and Finish once at the end, since Finish empties the window and closes the last sentence.
 */
#ifndef LEXORA_TESTS_MINER_REFERENCE_STATE_H_
#define LEXORA_TESTS_MINER_REFERENCE_STATE_H_

// The keyword search written as plainly as possible: every path through the
// window is walked, every form enumerated anew, nothing cached. Slow; used to
// check the real State, which skips work that cannot change the result.

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "miner/collector.h"
#include "miner/comparator.h"
#include "miner/state.h"
#include "text/buffer.h"
#include "word/forms.h"
#include "word/schema.h"

namespace lexora::miner::testing {

class ReferenceState {
 public:
  ReferenceState(const word::forms::Index& forms, const word::Schema& schema)
      : forms_(forms), schema_(schema), collector_(32, 0.05, schema_.Frequencies()), comparator_(schema_) {}

  // A search waits for a full window so that a five-word key can still match; each search removes
  // at least one token, which makes room for the next push.
  void OnToken(std::string_view token) {
    buffer_.Push(token);
    if (buffer_.Full()) OnTact();
  }

  StateResult Finish() {
    while (!buffer_.Empty()) OnTact();
    // The last sentence may have no end mark, so it is merged here before the tags are read.
    collector_.Merge();
    comparator_.Close();
    StateResult r;
    r.Slang = slang_;
    for (auto tag : collector_.Finish()) {
      // A quoted tag becomes equal to its plain twin, and the check below then keeps the earlier
      // one. The size test leaves a lone quotation mark alone.
      if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') {
        tag = tag.substr(1, tag.size() - 2);
      }
      if (std::find(r.Tags.begin(), r.Tags.end(), tag) == r.Tags.end()) r.Tags.push_back(tag);
    }
    for (const auto& [tag, meta] : meta_) {
      std::string name = tag;
      std::replace(name.begin(), name.end(), '_', ' ');
      if (meta == "страна") r.Countries.push_back(name);
      if (meta == "лицо") r.People.push_back(name);
      if (meta == "орг") r.Org.push_back(name);
      if (meta == "гео") r.Geo.push_back(name);
    }
    for (auto* list : {&r.People, &r.Countries, &r.Org, &r.Geo}) {
      // The set's order no longer holds once underscores are spaces: "a-b" sorts before "a_b" but
      // after "a b".
      std::sort(list->begin(), list->end());
    }
    return r;
  }

 private:
  void OnTact() {
    std::string_view head = buffer_.Get(0);
    // Only a mark at the head ends a sentence. One matched inside a phrase such as стоп_. is
    // shifted out with it and never gets here.
    if (head == "." || head == "?" || head == "!") {
      collector_.Merge();
      buffer_.Shift(1);
      return;
    }
    comparator_.Reset();
    SearchKey("", 1);
    for (const auto& d : comparator_.Data()) {
      bool name = false;
      for (const auto& m : comparator_.MetaData()) {
        if (m.tag == d && (m.meta == "лицо" || m.meta == "орг" || m.meta == "страна" ||
                           m.meta == "гео")) {
          name = true;
        }
      }
      collector_.Push(d, name);
    }
    for (const auto& m : comparator_.MetaData()) meta_.insert({m.tag, m.meta});
    int n = comparator_.Size();
    if (comparator_.Slang()) slang_ = true;
    // With no match one token is still dropped, otherwise Finish would loop forever.
    buffer_.Shift(n > 0 ? n : 1);
  }

  // Extends prefix, the key built from the first n - 1 tokens, by each form of token n. Going
  // deeper first lets longer keys win: for "a b c", a_b_c is pushed at length 3, and back at n = 2
  // the size check stops before a_b.
  void SearchKey(std::string prefix, int n) {
    if (buffer_.Len() < n) return;
    std::string word(buffer_.Get(n - 1));
    if (n >= 2) prefix += "_";
    int tried = 0;
    forms_.EachForm(word, [&](std::string_view form) {
      if (++tried > static_cast<int>(State::kMaxForms)) return false;
      // Set before descending, because templates fill $1 and the like from these slots. Deeper
      // calls write only later slots, so this one still holds the form on return.
      placeholders_[n - 1] = std::string(form);
      std::string key = prefix + std::string(form);
      std::vector<std::string> alternatives;
      if (schema_.IsKeyword(form)) {
        // A label can stand in for the word: москва carries =гео, so "москвы области" also tries
        // =гео_область, whose template gives москва_область.
        for (auto label : schema_.Get(form).labels) alternatives.emplace_back(label);
      }
      SearchKey(key, n + 1);
      for (const auto& label : alternatives) SearchKey(prefix + label, n + 1);
      if (comparator_.Size() > n) return false;
      if (schema_.IsKeyword(key)) comparator_.Push(key, n, placeholders_);
      for (const auto& label : alternatives) {
        if (schema_.IsKeyword(prefix + label)) comparator_.Push(prefix + label, n, placeholders_);
      }
      return true;
    });
  }

  const word::forms::Index& forms_;
  // Must stay above collector_ and comparator_: members are initialised in declaration order, and
  // both are built from this copy.
  word::Schema schema_;
  text::Buffer buffer_{5};
  Placeholders placeholders_;
  Collector collector_;
  Comparator comparator_;
  std::set<std::pair<std::string, std::string>> meta_;
  bool slang_ = false;
};

}  // namespace lexora::miner::testing

#endif  // LEXORA_TESTS_MINER_REFERENCE_STATE_H_
