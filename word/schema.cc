/*
 * Turns the definition text into a read-only lookup table in two stages. Build collects entries
 * and prefix marks in a hash map keyed by string; Freeze then packs them into one byte arena, one
 * field list and a flat slot table. Parse classifies an entry's fields during Freeze, so later
 * reads only hand out or copy ready views. Init moves the finished index into its destination, or
 * ends the process when a key is defined twice.
 */
#include "word/schema.h"

#include "res/lines.h"
#include "util/pages.h"
#include "util/string.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace lexora::word {

namespace {

constexpr std::size_t kExpectedEntries = 20480;
constexpr int kFirstYear = 1998;
constexpr int kBuiltinNumbers = 9999;

// One object for the whole run, so that handles made before Init read what
// Init puts into it.
SchemaIndex& ModuleIndex() {
  static SchemaIndex index;
  return index;
}

}  // namespace

bool SchemaIndex::LoadLine(Nodes& nodes, std::string_view line, std::string* duplicate) {
  thread_local std::vector<std::string_view> fields;
  res::SplitFields(line, fields);
  if (fields.empty()) return true;
  auto [it, fresh] = nodes.try_emplace(std::string(fields[0]));
  // The test is on has_entry, not on the text, so a line holding only a key still counts as a
  // definition and a second one fails.
  if (it->second.has_entry) {
    *duplicate = it->first;
    return false;
  }
  std::string& entry = it->second.entry;
  // Rejoining with single spaces gives Parse the one separator it splits at, whatever white space
  // the line used.
  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (i > 1) entry += ' ';
    entry += fields[i];
  }
  it->second.has_entry = true;
  return true;
}

std::unique_ptr<SchemaIndex> SchemaIndex::Build(std::string_view text, int current_year,
                                                std::string* duplicate) {
  Nodes nodes;
  // A key per line and the built-in numbers, made room for at once so that
  // the table does not rehash again and again while it fills.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  nodes.reserve(std::max(kExpectedEntries, lines + kBuiltinNumbers));
  std::string expanded;
  bool ok = true;
  res::ForEachLine(text, [&](std::string_view line) {
    // After a failure the remaining lines are passed over, so *duplicate keeps the first repeated
    // key.
    if (!ok) return;
    if (line.find("%y") == std::string_view::npos) {
      ok = LoadLine(nodes, line, duplicate);
      return;
    }
    // For current_year 2024 this loads 1998 to 2026, 29 copies. The key itself must contain "%y":
    // with the mark only in the entry, the second year would repeat the key and fail as a
    // duplicate.
    for (int year = kFirstYear; ok && year <= current_year + 2; ++year) {
      expanded.assign(line);
      util::ReplaceAll(&expanded, "%y", std::to_string(year));
      ok = LoadLine(nodes, expanded, duplicate);
    }
  });
  if (!ok) return nullptr;
  // Runs after the text and bypasses LoadLine; loaded first, these entries would turn a text line
  // for "5" into a duplicate.
  for (int n = 1; n <= kBuiltinNumbers; ++n) {
    std::string key = std::to_string(n);
    Node& node = nodes[key];
    node.entry = key + " =число";
    node.has_entry = true;
  }
  // Phrase prefixes: every head of a key that the key continues with "_".
  std::vector<std::string> prefixes;
  // "a_b_c" yields "a" and "a_b". They are collected first because inserting into nodes during
  // this loop could rehash it and invalidate the iteration.
  for (const auto& [key, node] : nodes) {
    for (std::size_t pos = key.find('_'); pos != std::string::npos; pos = key.find('_', pos + 1)) {
      prefixes.emplace_back(key, 0, pos);
    }
  }
  // A head that is no key itself gets a node here with has_entry false, so Find reports a prefix
  // without an entry.
  for (auto& p : prefixes) nodes[std::move(p)].prefix = true;
  std::unique_ptr<SchemaIndex> index(new SchemaIndex);
  index->Freeze(nodes);
  return index;
}

void SchemaIndex::Freeze(const Nodes& nodes) {
  std::size_t bytes = 0;
  std::size_t with_entry = 0;
  for (const auto& [key, node] : nodes) {
    bytes += key.size() + node.entry.size();
    if (node.has_entry) ++with_entry;
  }
  // Huge pages where the buffers are large: every token's forms are looked
  // up here at random.
  util::ReserveHuge(arena_, bytes);  // never grows past this: the views below stay valid
  entries_.reserve(with_entry);
  slots_.Reset(util::FlatTable<Slot>::SlotsFor(nodes.size()));

  // Fields are gathered first and the entries' views made once no more are
  // added; meanwhile each entry's spans hold (start, count) in their pointers'
  // stead.
  struct Range {
    std::size_t forms, form_count, labels, label_count;
  };
  std::vector<Range> ranges;
  ranges.reserve(with_entry);
  SchemaRecord record;
  for (const auto& [key, node] : nodes) {
    Slot slot;
    const std::uint64_t h = util::Hash(key);
    slot.tag = static_cast<std::uint32_t>(h >> 32);
    slot.offset = static_cast<std::uint32_t>(arena_.size());
    // A 5-byte key that is also a prefix stores 0xC0000005; Find masks the two flags off before
    // comparing lengths.
    slot.length = static_cast<std::uint32_t>(key.size()) | kUsed | (node.prefix ? kPrefix : 0);
    arena_.insert(arena_.end(), key.begin(), key.end());
    max_length_ = std::max(max_length_, key.size());
    if (node.has_entry) {
      const std::size_t at = arena_.size();
      arena_.insert(arena_.end(), node.entry.begin(), node.entry.end());
      // Parses the arena's copy, not node.entry: the views must outlive nodes, which is destroyed
      // when Build returns.
      Schema::Parse(std::string_view(arena_.data() + at, node.entry.size()), &record);
      Range r{fields_.size(), record.forms.size(), 0, record.labels.size()};
      fields_.insert(fields_.end(), record.forms.begin(), record.forms.end());
      // With 10 fields stored, an entry of 2 forms and 1 label gets the range {10, 2, 12, 1}.
      r.labels = fields_.size();
      fields_.insert(fields_.end(), record.labels.begin(), record.labels.end());
      ranges.push_back(r);
      entries_.push_back(SchemaEntry{{}, {}, record.slang});
      // Taken after the push, so the first entry is number 1 and 0 remains for keys that are only
      // prefixes.
      slot.entry = static_cast<std::uint32_t>(entries_.size());
    }
    slots_.Place(h, slot);
  }
  fields_.shrink_to_fit();
  // Made after shrink_to_fit, which may move the buffer that these spans point into.
  const std::span<const std::string_view> all(fields_);
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    entries_[e].forms = all.subspan(ranges[e].forms, ranges[e].form_count);
    entries_[e].labels = all.subspan(ranges[e].labels, ranges[e].label_count);
  }
}

void Init(std::string_view text) { Init(text, ModuleIndex()); }

void Init(std::string_view text, SchemaIndex& out) {
  std::string duplicate;
  auto index = SchemaIndex::Build(text, CurrentYear(), &duplicate);
  if (!index) {
    std::fprintf(stderr, "double schema key: %s\n", duplicate.c_str());
    std::fflush(stderr);
    std::exit(1);
  }
  // The object keeps its address, so existing handles see the new content, and the moved vectors
  // keep their buffers, so the views inside stay valid.
  out = std::move(*index);
}

const SchemaIndex& Index() { return ModuleIndex(); }

// Handles made without frequencies point here, which lets Frequencies dereference without a null
// check.
const keyword_df::Table Schema::kNoFrequencies;

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

void Schema::Parse(std::string_view entry, SchemaRecord* out) {
  out->Clear();
  while (!entry.empty()) {
    std::size_t end = entry.find(' ');
    std::string_view field = entry.substr(0, end);
    entry = end == std::string_view::npos ? std::string_view() : entry.substr(end + 1);
    // Leading or doubled spaces produce empty fields; skipping them also keeps field[0] below in
    // range.
    if (field.empty()) continue;
    if (field == "!") {
      out->slang = true;
    } else if (field[0] == '+') {
      if (field.size() > 1) out->forms.push_back(field.substr(1));
    } else if (field[0] == '=') {
      out->labels.push_back(field);
    }
  }
}

void Schema::Get(std::string_view key, SchemaRecord* out) const {
  // Cleared before the lookup, so an unknown key cannot leave the previous call's result in a
  // reused record.
  out->Clear();
  const SchemaEntry* entry = index_->Find(key).entry;
  if (entry == nullptr) return;
  out->forms.assign(entry->forms.begin(), entry->forms.end());
  out->labels.assign(entry->labels.begin(), entry->labels.end());
  out->slang = entry->slang;
}

}  // namespace lexora::word
