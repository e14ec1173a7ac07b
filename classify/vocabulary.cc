#include "classify/vocabulary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace lexora::classify {
namespace {

// Slots of a new vocabulary: room for 128 tokens before it first grows, so a
// short document that lives alone costs little to set up.
constexpr std::size_t kFirstSlots = 256;

// Vocabularies kept per thread: one per context in use at a time (the
// document classifier's and the sentiment classifier's), with room to spare.
constexpr std::size_t kPooled = 4;

// The pool of one thread. Its fetchers may outlive it while the thread ends
// (a thread-local object holding one, destroyed later): `tls_pool_gone` then
// says not to touch it.
struct Pool {
  std::vector<std::unique_ptr<Vocabulary>> free;  // least recently returned first
  ~Pool();
};

thread_local bool tls_pool_gone = false;
thread_local Pool tls_pool;

Pool::~Pool() { tls_pool_gone = true; }

}  // namespace

Vocabulary::Vocabulary(const Context& context) : context_(context) {
  Resize(kFirstSlots);
  pair_keys_.assign(kFirstSlots, 0);
  pair_flags_.assign(kFirstSlots, 0);
  pair_memos_.assign(kFirstSlots, kMemoUnset);
  pair_mask_ = kFirstSlots - 1;
}

std::unique_ptr<Vocabulary> Vocabulary::Borrow(const Context& context) {
  if (context.Lasting() && !tls_pool_gone) {
    auto& free = tls_pool.free;
    for (auto it = free.rbegin(); it != free.rend(); ++it) {
      if ((*it)->context() == context) {
        std::unique_ptr<Vocabulary> found = std::move(*it);
        free.erase(std::next(it).base());
        return found;
      }
    }
  }
  return std::make_unique<Vocabulary>(context);
}

void Vocabulary::Return(std::unique_ptr<Vocabulary> vocabulary) {
  if (vocabulary == nullptr || !vocabulary->context().Lasting() || tls_pool_gone) return;
  // Storage stretched by a huge token or word is not kept.
  if (vocabulary->arena_.capacity() > 2 * kMaxBytes || vocabulary->long_bytes_ > kMaxBytes) return;
  auto& free = tls_pool.free;
  if (free.size() >= kPooled) free.erase(free.begin());
  free.push_back(std::move(vocabulary));
}

void Vocabulary::Resize(std::size_t slots) {
  slots_.assign(slots, Slot{0, 0});
  mask_ = slots - 1;
  tag_mask_ = ~static_cast<std::uint32_t>(mask_);
  for (std::uint32_t id = 0; id < entries_.size(); ++id) {
    if (!(entries_[id].flags & kLong)) Place(id, word::StringTable::Hash(Token(id)));
  }
}

void Vocabulary::Place(std::uint32_t id, std::uint64_t hash) {
  std::size_t i = hash & mask_;
  while (slots_[i].key != 0) i = (i + 1) & mask_;
  slots_[i] = {(id + 1) | (static_cast<std::uint32_t>(hash >> 32) & tag_mask_),
               entries_[id].token_at};
}

std::uint32_t Vocabulary::Add(std::string_view token, std::uint64_t hash, std::string_view word,
                              std::uint8_t flags, std::uint32_t memo) {
  const auto id = static_cast<std::uint32_t>(entries_.size());
  Entry e{};
  e.memo = memo;
  e.flags = flags;
  if (token.size() > kMaxTokenBytes) {
    e.flags |= kLong;
    e.token_at = static_cast<std::uint32_t>(longs_.size());
    longs_.push_back({std::string(token), std::string(word)});
    long_bytes_ += token.size() + word.size();
    entries_.push_back(e);
    return id;
  }
  e.token_at = static_cast<std::uint32_t>(arena_.size());
  e.token_size = static_cast<std::uint32_t>(token.size());
  arena_.append(token);
  if (word == token) {
    e.word_at = e.token_at;
  } else {
    e.word_at = static_cast<std::uint32_t>(arena_.size());
    arena_.append(word);
  }
  e.word_size = static_cast<std::uint32_t>(word.size());
  entries_.push_back(e);
  Place(id, hash);
  if (entries_.size() * 2 > slots_.size()) Resize(slots_.size() * 2);
  return id;
}

void Vocabulary::AddPair(std::uint32_t first, std::uint32_t second, std::uint8_t flags,
                         std::uint32_t memo) {
  if (pairs_ >= kMaxPairs) ClearPairs();
  if ((pairs_ + 1) * 2 > pair_keys_.size()) {
    std::vector<std::uint64_t> keys(pair_keys_.size() * 2, 0);
    std::vector<std::uint8_t> values(keys.size(), 0);
    std::vector<std::uint32_t> memos(keys.size(), kMemoUnset);
    keys.swap(pair_keys_);
    values.swap(pair_flags_);
    memos.swap(pair_memos_);
    pair_mask_ = pair_keys_.size() - 1;
    for (std::size_t j = 0; j < keys.size(); ++j) {
      if (keys[j] != 0) PlacePair(keys[j], values[j], memos[j]);
    }
  }
  PlacePair(PairKey(first, second), flags, memo);
  ++pairs_;
}

void Vocabulary::PlacePair(std::uint64_t key, std::uint8_t flags, std::uint32_t memo) {
  std::size_t i = PairSlot(key);
  while (pair_keys_[i] != 0) i = (i + 1) & pair_mask_;
  pair_keys_[i] = key;
  pair_flags_[i] = flags;
  pair_memos_[i] = memo;
}

void Vocabulary::ClearPairs() {
  std::fill(pair_keys_.begin(), pair_keys_.end(), 0);
  pairs_ = 0;
}

void Vocabulary::Renew(std::span<std::uint32_t> ids) {
  const std::size_t n = entries_.size();
  std::vector<bool> keep(n, false);
  std::size_t words = 0, bytes = 0;
  // The text an entry keeps (a word equal to its token is kept once).
  const auto size = [this](std::uint32_t id) {
    const Entry& e = entries_[id];
    if (e.flags & kLong) return Token(id).size() + Word(id).size();
    return std::size_t{e.token_size} + (e.word_at == e.token_at ? 0 : e.word_size);
  };
  for (const std::uint32_t id : ids) {
    if (!keep[id]) {
      keep[id] = true;
      ++words;
      bytes += size(id);
    }
  }
  // The most met first; among equals, the earlier added: a counting sort on
  // the count, which has 255 values.
  const auto candidate = [&](std::uint32_t id) {
    return entries_[id].met > 0 && !keep[id] && !(entries_[id].flags & kLong);
  };
  std::array<std::uint32_t, 256> place{};
  for (std::uint32_t id = 0; id < n; ++id) {
    if (candidate(id)) ++place[entries_[id].met];
  }
  std::uint32_t candidates = 0;
  for (std::size_t m = place.size() - 1; m > 0; --m) {
    candidates += std::exchange(place[m], candidates);
  }
  std::vector<std::uint32_t> met(candidates);
  for (std::uint32_t id = 0; id < n; ++id) {
    if (candidate(id)) met[place[entries_[id].met]++] = id;
  }
  for (const std::uint32_t id : met) {
    if (words + 1 > kMaxWords / 2 || bytes + size(id) > kMaxBytes / 2) break;
    keep[id] = true;
    ++words;
    bytes += size(id);
  }

  std::vector<std::uint32_t> renumbered(n, kNone);
  Vocabulary kept(context_);
  kept.Resize(slots_.size());
  // It fills up again: room for a full vocabulary at once, as this one had.
  kept.entries_.reserve(kMaxWords);
  kept.arena_.reserve(kMaxBytes);
  for (std::uint32_t id = 0; id < n; ++id) {
    if (!keep[id]) continue;
    const Entry& e = entries_[id];
    const std::string_view token = Token(id);
    renumbered[id] = kept.Add(token, word::StringTable::Hash(token), Word(id),
                              static_cast<std::uint8_t>(e.flags & ~kLong), e.memo);
    kept.entries_[renumbered[id]].met = e.met / 2;
  }
  for (std::size_t i = 0; i < pair_keys_.size(); ++i) {
    const std::uint64_t key = pair_keys_[i];
    if (key == 0) continue;
    const std::uint32_t first = renumbered[(key >> 32) - 1];
    const std::uint32_t second = renumbered[static_cast<std::uint32_t>(key)];
    if (first == kNone || second == kNone) continue;
    kept.AddPair(first, second, pair_flags_[i], pair_memos_[i]);
  }
  for (std::uint32_t& id : ids) id = renumbered[id];
  *this = std::move(kept);
}

}  // namespace lexora::classify
