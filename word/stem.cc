#include "word/stem.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "res/gzip.h"
#include "res/lines.h"
#include "word/internal.h"
#include "word/number.h"

namespace lexora::word::stem {
namespace {

// The scratch lists: a per-thread stack of string lists. A call borrows the
// next free list and gives it back when it ends; nested and re-entrant calls
// take deeper ones. Lists and their strings keep their capacity, so a warm
// thread stems without allocating for its lists. Nothing is shared between
// threads, so no lock is needed.
struct ScratchList {
  std::vector<std::string> items;
  std::size_t used = 0;

  bool Contains(std::string_view s) const {
    for (std::size_t i = 0; i < used; ++i) {
      if (items[i] == s) return true;
    }
    return false;
  }
  std::string_view Append(std::string_view s) {
    if (used == items.size()) items.emplace_back();
    items[used].assign(s);
    return items[used++];
  }
};

class ScratchPool {
 public:
  ScratchList& Borrow() {
    if (depth_ == lists_.size()) {
      lists_.push_back(std::make_unique<ScratchList>());
      lists_.back()->items.reserve(16);
    }
    ScratchList& list = *lists_[depth_++];
    list.used = 0;
    return list;
  }
  void Return() { --depth_; }

 private:
  std::vector<std::unique_ptr<ScratchList>> lists_;  // stable addresses
  std::size_t depth_ = 0;
};

thread_local ScratchPool tls_pool;

// res::CharLength with the two-byte case (all of Cyrillic) inline.
std::size_t CharLength(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < s.size() &&
      (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
    return 2;
  }
  return res::CharLength(s, i);
}

// The first position the suffix walk (character by character from 0) visits
// whose tail is at most `longest` bytes long; word.size() when there is none.
//
// Walking from 0 by CharLength visits every byte that does not lie inside a
// well-formed sequence, in particular every byte that is not a continuation
// byte (10xxxxxx). So the walk may start at the last such byte at or before
// the bound instead of at 0, with the same positions from there on. When the
// three bytes before the bound and the bound itself are all continuation
// bytes, no sequence (at most four bytes) covers the bound, and the walk
// visits the bound itself.
std::size_t FirstTail(std::string_view word, std::size_t longest) {
  if (word.size() <= longest) return 0;
  // No tail is that short (an empty suffix store): none to visit. The walk
  // below would read the byte past the word.
  if (longest == 0) return word.size();
  const std::size_t bound = word.size() - longest;
  const auto continuation = [&](std::size_t i) {
    return (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80;
  };
  std::size_t i = bound;
  while (i > 0 && i + 3 > bound && continuation(i)) --i;
  if (i > 0 && continuation(i)) i = bound;
  while (i < bound) i += CharLength(word, i);
  return i;
}

class Borrowed {
 public:
  Borrowed() : list_(tls_pool.Borrow()) {}
  ~Borrowed() { tls_pool.Return(); }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;
  ScratchList& operator*() const { return list_; }
  ScratchList* operator->() const { return &list_; }

 private:
  ScratchList& list_;
};

}  // namespace

Store Store::Build(std::string_view text) {
  ListIndex::Builder builder(std::min<std::size_t>(131072, text.size() / 4 + 16));
  Store store;
  // At most one key per line.
  store.filter_ = KeyFilter(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::string lower;
  std::vector<std::string_view> fields;
  res::ForEachLine(text, [&](std::string_view line) {
    res::SplitFields(res::LowerLine(line, lower), fields);
    if (fields.empty()) return;
    store.filter_.Add(fields[0]);
    store.max_key_ = std::max(store.max_key_, fields[0].size());
    if (fields.size() == 1) {
      builder.Add(fields[0], fields[0]);
      return;
    }
    for (std::size_t i = 1; i < fields.size(); ++i) builder.Add(fields[0], fields[i]);
  });
  store.index_ = std::move(builder).Finish();
  return store;
}

// visit returns false to stop; Run returns false when stopped (by visit or
// because this call's list is full).
bool Processor::Run(std::string_view word, util::FunctionRef<bool(std::string_view)> visit,
                    int splits) const {
  Borrowed seen;
  const auto hand_out = [&](std::string_view stem) {
    if (seen->Contains(stem)) return true;
    if (!visit(seen->Append(stem))) return false;
    return seen->used < kMaxStems;
  };

  if (const ListIndex::Values fixed = fixed_->Get(word); !fixed.empty()) {
    for (std::size_t i = 0; i < fixed.size(); ++i) {
      if (!hand_out(fixed[i])) return false;
    }
    return true;
  }
  if (ParseFloatLiteral(word)) return hand_out(word);

  if (const std::size_t hyphen = word.find('-'); hyphen != std::string_view::npos &&
                                                  splits < kMaxHyphenSplits &&
                                                  word.size() <= kMaxHyphenWordBytes) {
    const std::string_view left = word.substr(0, hyphen);
    const std::string_view right = word.substr(hyphen + 1);
    std::string joined;
    return Run(
        left,
        [&](std::string_view l) {
          return Run(
              right,
              [&](std::string_view r) {
                joined.assign(l);
                joined += '-';
                joined += r;
                return hand_out(joined);
              },
              splits + 1);
        },
        splits + 1);
  }

  for (std::size_t i = FirstTail(word, suffix_->max_key()); i < word.size();
       i += CharLength(word, i)) {
    const ListIndex::Values values = suffix_->Get(word.substr(i));
    if (values.empty()) continue;
    std::string stem;
    for (std::size_t k = 0; k < values.size(); ++k) {
      stem.assign(word.substr(0, i));
      if (values[k] != "_") stem += values[k];
      if (!hand_out(stem)) return false;
    }
    return true;
  }
  return hand_out(word);
}

void Processor::Process(std::string_view word, StemVisitor visit) const {
  Run(
      word,
      [&](std::string_view stem) {
        visit(stem);
        return true;
      },
      0);
}

std::string Processor::ProcessToString(std::string_view word) const {
  std::string out;
  ProcessInto(word, &out);
  return out;
}

// The rules of Run without its list of stems handed out: every rule but the
// hyphen rule yields distinct stems by itself (a store's values are distinct,
// and so are head + value for distinct values, "_" standing for the one empty
// value), so they are joined straight into out. The hyphen rule goes through
// Run. The result is the same string.
void Processor::ProcessInto(std::string_view word, std::string* out) const {
  out->clear();
  const auto join = [out](std::size_t i) {
    if (i > 0) out->push_back('|');
  };
  if (const ListIndex::Values fixed = fixed_->Get(word); !fixed.empty()) {
    const std::size_t n = std::min(fixed.size(), kMaxStems);
    for (std::size_t i = 0; i < n; ++i) {
      join(i);
      out->append(fixed[i]);
    }
    return;
  }
  if (ParseFloatLiteral(word)) {
    out->assign(word);
    return;
  }
  if (word.size() <= kMaxHyphenWordBytes && word.find('-') != std::string_view::npos) {
    bool first = true;
    Process(word, [&](std::string_view stem) {
      if (!first) out->push_back('|');
      first = false;
      out->append(stem);
    });
    return;
  }
  for (std::size_t i = FirstTail(word, suffix_->max_key()); i < word.size();
       i += CharLength(word, i)) {
    const ListIndex::Values values = suffix_->Get(word.substr(i));
    if (values.empty()) continue;
    const std::size_t n = std::min(values.size(), kMaxStems);
    for (std::size_t k = 0; k < n; ++k) {
      join(k);
      out->append(word.substr(0, i));
      if (values[k] != "_") out->append(values[k]);
    }
    return;
  }
  out->assign(word);
}

util::Status Load(std::span<const unsigned char> fixed_gz,
                     std::span<const unsigned char> suffix_gz, Store& fixed, Store& suffix) {
  res::Prepared fixed_text = res::PrepareData(fixed_gz);
  if (!fixed_text.status.ok()) return fixed_text.status;
  res::Prepared suffix_text = res::PrepareData(suffix_gz);
  if (!suffix_text.status.ok()) return suffix_text.status;
  fixed = Store::Build(fixed_text.text);
  suffix = Store::Build(suffix_text.text);
  return {};
}

Processor NewProcessor() {
  return Processor(internal::ModuleFixedStems(), internal::ModuleSuffixes());
}

}  // namespace lexora::word::stem
