// The keyword search of one document.
//
// The state slides a window of five tokens over the stream. Whenever the
// window is full (and at the end, until it is empty) it examines the phrase
// that starts at the window's head: the longest schema key that the next one
// to five tokens spell out, each token in any of its word forms, or, at any
// position, in place of a form one of the labels of that form's own entry
// (which makes a generic key such as "=гео_область"). The search is depth
// first: along each path the longer keys are offered to the comparator before
// the shorter ones, and as soon as a match longer than the current position
// stands, no further form of the current word is tried. The comparator keeps
// the matches of the greatest length and arbitrates between them; the window
// then advances past the matched words (or one token when nothing matched).
// A sentence end at the head starts a new tact of the tag collector.
//
// Two things make this cheap without changing what it finds:
//  - Each token's forms, and the labels of each form's entry, are computed once
//    when the token enters the window, not once per path through it.
//  - The schema knows every phrase prefix (a key head that some key continues
//    with "_"), so a path that no key continues is not walked. The walk would
//    have found nothing, but it would have left its forms in the placeholder
//    slots that "@N" and "$N" templates read, and a template may name a slot
//    beyond its key's length. `Skip` writes what the walk would have left:
//    nothing is offered in such a subtree, so the comparator's size stays
//    fixed during it, and at each depth k the walk stops after the first form
//    when a match longer than k stands, and tries every form otherwise. The
//    forms of a position do not depend on the path, so slot k ends with the
//    first or the last form of the token at k.
#include "miner/state.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "util/hash.h"

namespace lexora::miner {

namespace {

bool IsSentenceEnd(std::string_view token) { return token == "." || token == "?" || token == "!"; }

// The kind a meta label names, if it is one of the four lists.
std::optional<NameKind> KindOf(std::string_view meta) {
  if (meta == "лицо") return NameKind::kPerson;
  if (meta == "орг") return NameKind::kOrg;
  if (meta == "страна") return NameKind::kCountry;
  if (meta == "гео") return NameKind::kPlace;
  return std::nullopt;
}

constexpr std::size_t kCachedProbes = 8;

// Slots of a new forms cache.
constexpr std::size_t kFirstSlots = 256;

std::span<const std::string_view> Labels(const word::SchemaIndex::Probe& probe) {
  if (probe.entry == nullptr) return {};
  return probe.entry->labels;
}

}  // namespace

State::State(const word::forms::Index& lemmatizer, const word::Schema& schema, bool record_spans,
             bool record_places)
    : lematizer_(lemmatizer),
      schema_(schema),
      tag_collector_(32, 0.05, schema_.Frequencies()),
      comparator_(schema_),
      record_spans_(record_spans),
      record_places_(record_places) {}

void State::OnToken(std::string_view token) {
  const int ring = (head_ + buffer_.Len()) % kWindow;
  for (int k = 0; k < kWindow; ++k) {
    if (slots_[k].pending && slots_[k].ring == ring) CopySlot(k);
  }
  Fill(forms_[ring], token);
  buffer_.Push(token);
  if (buffer_.Full()) OnTact();
}

void State::Fill(Forms& forms, std::string_view token) {
  const std::uint64_t hash = util::Hash(token);
  if (cache_.Get(token, hash, forms)) return;
  forms.chars.assign(token);
  forms.forms.clear();
  const auto begin = reinterpret_cast<std::uintptr_t>(token.data());
  lematizer_.EachForm(token, [&](std::string_view form) {
    // A form inside the token (the word itself, the rest after initials)
    // is held by its place there.
    const auto at = reinterpret_cast<std::uintptr_t>(form.data());
    std::size_t offset = at - begin;
    if (at < begin || offset > token.size() || form.size() > token.size() - offset) {
      offset = forms.chars.size();
      forms.chars.append(form);
    }
    forms.forms.push_back(Forms::Form{offset, form.size(), schema_.Find(form)});
    return forms.forms.size() < kMaxForms;
  });
  cache_.Put(token, hash, forms);
}

bool State::FormsCache::Get(std::string_view token, std::uint64_t hash, Forms& out) const {
  if (slots_.slots() == 0) return false;
  const std::uint32_t slot = slots_.Walk(hash, [&](std::uint32_t used) {
    const Entry& e = entries_[used - 1];
    return hashes_[used - 1] == hash &&
           std::string_view(arena_).substr(e.chars, e.token_length) == token;
  });
  if (slot == 0) return false;
  const Entry& e = entries_[slot - 1];
  out.chars.assign(arena_, e.chars, e.chars_length);
  out.forms.assign(forms_.begin() + static_cast<std::ptrdiff_t>(e.forms),
                   forms_.begin() + static_cast<std::ptrdiff_t>(e.forms + e.forms_count));
  return true;
}

// `forms.chars` begins with the token, which is kept as the entry's key.
void State::FormsCache::Put(std::string_view token, std::uint64_t hash, const Forms& forms) {
  if (arena_.size() + forms.chars.size() > kMaxCachedBytes) return;
  if (slots_.slots() == 0) {
    slots_.Reset(kFirstSlots);
  } else if (slots_.Crowded()) {
    slots_.Grow([this](std::uint32_t slot) { return hashes_[slot - 1]; });
  }
  entries_.push_back(
      Entry{arena_.size(), forms.chars.size(), token.size(), forms_.size(), forms.forms.size()});
  arena_.append(forms.chars);
  forms_.insert(forms_.end(), forms.forms.begin(), forms.forms.end());
  hashes_.push_back(hash);
  slots_.Place(hash, static_cast<std::uint32_t>(entries_.size()));
}

void State::Shift(int n) {
  shifted_ += static_cast<std::size_t>(std::min(n, buffer_.Len()));
  if (n >= buffer_.Len()) {
    head_ = 0;
  } else {
    head_ = (head_ + n) % kWindow;
  }
  buffer_.Shift(n);
}

void State::OnTact() {
  if (IsSentenceEnd(buffer_.Get(0))) {
    tag_collector_.Merge();
    Shift(1);
    return;
  }
  comparator_.Reset();
  key_.clear();
  SearchKey(1);
  const int n = comparator_.Size();
  const TokenRange tokens{shifted_, shifted_ + static_cast<std::size_t>(std::max(n, 1))};
  const auto& meta = comparator_.MetaData();
  for (const auto& tag : comparator_.Data()) {
    // A keyword that the match lists as a person, a body, a country or a
    // place is a name of the text.
    const bool name = std::any_of(meta.begin(), meta.end(), [&tag](const MetaRecord& r) {
      return r.tag == tag && KindOf(r.meta).has_value();
    });
    const std::uint32_t key = tag_collector_.Push(tag, name);
    if (record_places_) places_.push_back({key, tokens});
  }
  for (const auto& record : meta) meta_.insert(record);
  if (record_spans_) RecordSpans(n);
  if (comparator_.Slang()) slang_ = true;
  Shift(n > 0 ? n : 1);
}

// Searches keys whose n-th word (1-based) is the window's n-th token; key_
// holds the first n-1 words and is restored on return.
void State::SearchKey(int n) {
  if (buffer_.Len() < n) return;
  const std::size_t base = key_.size();
  if (n >= 2) key_.push_back('_');
  const std::size_t prefix = key_.size();
  const Forms& forms = At(n - 1);
  std::array<word::SchemaIndex::Probe, kCachedProbes> alt;
  // A key longer than the schema's longest is none and no key's prefix: a
  // form that would make one is neither copied into the key nor looked up.
  const std::size_t room = schema_.MaxKeyLength();

  for (std::size_t f = 0; f < forms.forms.size(); ++f) {
    const auto& form = forms.forms[f];
    const std::string_view text = forms.Text(form);
    SetSlot(n - 1, n - 1, f);
    key_.resize(prefix);
    const bool fits = prefix + text.size() <= room;
    if (fits) key_.append(text);
    // At the head the key is the form itself, looked up when the token came.
    const auto probe = n == 1 ? form.probe : fits ? schema_.Find(key_) : word::SchemaIndex::Probe{};
    const auto labels = Labels(form.probe);
    Descend(probe, n + 1);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      key_.resize(prefix);
      key_.append(labels[i]);
      const auto p = schema_.Find(key_);
      if (i < kCachedProbes) alt[i] = p;
      Descend(p, n + 1);
    }
    // A longer match exists: no key of n words, no further form of this word.
    if (comparator_.Size() > n) break;
    if (probe.entry != nullptr) {
      key_.resize(prefix);
      key_.append(text);
      // Only a generic key's templates read the slots.
      if (key_.find('=') != std::string::npos) CopySlots();
      comparator_.Push(key_, *probe.entry, n, placeholders_);
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
      key_.resize(prefix);
      key_.append(labels[i]);
      const word::SchemaEntry* entry = i < kCachedProbes ? alt[i].entry : schema_.Entry(key_);
      if (entry == nullptr) continue;
      CopySlots();
      comparator_.Push(key_, *entry, n, placeholders_);
    }
  }
  key_.resize(base);
}

void State::Descend(const word::SchemaIndex::Probe& probe, int n) {
  if (probe.prefix) {
    SearchKey(n);
  } else {
    Skip(n);
  }
}

// Leaves the placeholder slots as a walk of a subtree without keys would.
void State::Skip(int n) {
  const int last = std::min(kWindow, buffer_.Len());
  for (int k = n; k <= last; ++k) {
    const Forms& forms = At(k - 1);
    if (forms.forms.empty()) return;
    SetSlot(k - 1, k - 1, comparator_.Size() > k ? 0 : forms.forms.size() - 1);
  }
}

namespace {

std::string ListedName(std::string tag) {
  std::replace(tag.begin(), tag.end(), '_', ' ');
  return tag;
}

}  // namespace

void State::RecordSpans(int n) {
  for (const auto& record : comparator_.MetaData()) {
    const std::optional<NameKind> kind = KindOf(record.meta);
    if (!kind) continue;
    std::size_t& count = span_counts_[record.meta + '\n' + record.tag];
    if (count >= kMaxSpansPerName) continue;
    ++count;
    spans_.push_back({*kind, ListedName(record.tag), shifted_, shifted_ + static_cast<std::size_t>(n)});
  }
}

StateResult State::Finish() {
  while (!buffer_.Empty()) OnTact();
  tag_collector_.Merge();
  comparator_.Close();

  StateResult result;
  result.Slang = slang_;
  std::vector<std::uint32_t> keys;  // the collector's number of each ranked tag
  std::vector<std::string> tags = tag_collector_.Finish(record_places_ ? &keys : nullptr);
  // Where each ranked tag lands in result.Tags (a quoted tag joins its bare twin).
  std::unordered_map<std::string, std::size_t> seen;
  std::vector<std::size_t> slot(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    std::string& tag = tags[i];
    if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') {
      tag = tag.substr(1, tag.size() - 2);
    }
    const auto [at, added] = seen.emplace(tag, result.Tags.size());
    slot[i] = at->second;
    if (added) result.Tags.push_back(std::move(tag));
  }
  if (record_places_) {
    result.Places.resize(result.Tags.size());
    std::unordered_map<std::uint32_t, std::size_t> ranked;  // key -> place in result.Tags
    for (std::size_t i = 0; i < keys.size(); ++i) ranked.emplace(keys[i], slot[i]);
    for (const Place& place : places_) {
      const auto at = ranked.find(place.key);
      if (at != ranked.end()) result.Places[at->second].ranges.push_back(place.tokens);
    }
    for (const auto& record : meta_) {
      const std::optional<NameKind> kind = KindOf(record.meta);
      const auto at = kind ? seen.find(ListedName(record.tag)) : seen.end();
      if (at != seen.end()) result.Places[at->second].kinds |= 1u << static_cast<unsigned>(*kind);
    }
  }
  result.Spans = std::move(spans_);
  for (const auto& record : meta_) {
    std::string name = ListedName(record.tag);
    if (record.meta == "страна") {
      result.Countries.push_back(std::move(name));
    } else if (record.meta == "лицо") {
      result.People.push_back(std::move(name));
    } else if (record.meta == "орг") {
      result.Org.push_back(std::move(name));
    } else if (record.meta == "гео") {
      result.Geo.push_back(std::move(name));
    }
  }
  std::sort(result.People.begin(), result.People.end());
  std::sort(result.Countries.begin(), result.Countries.end());
  std::sort(result.Org.begin(), result.Org.end());
  std::sort(result.Geo.begin(), result.Geo.end());
  return result;
}

}  // namespace lexora::miner
