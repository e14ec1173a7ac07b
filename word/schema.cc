#include "word/schema.h"

#include "res/lines.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace lexora::word {

namespace {

constexpr std::size_t kExpectedEntries = 20480;
constexpr int kFirstYear = 1998;
constexpr int kBuiltinNumbers = 9999;

void ReplaceAll(std::string* s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s->find(from); pos != std::string::npos;
       pos = s->find(from, pos + to.size())) {
    s->replace(pos, from.size(), to);
  }
}

// One object for the whole run, so that handles made before Init read what
// Init puts into it.
SchemaIndex& ModuleIndex() {
  static SchemaIndex index;
  return index;
}

}  // namespace

bool SchemaIndex::LoadLine(std::string_view line, std::string* duplicate) {
  thread_local std::vector<std::string_view> fields;
  res::SplitFields(line, fields);
  if (fields.empty()) return true;
  auto [it, fresh] = nodes_.try_emplace(std::string(fields[0]));
  if (it->second.has_entry) {
    *duplicate = it->first;
    return false;
  }
  std::string& entry = it->second.entry;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (i > 1) entry += ' ';
    entry += fields[i];
  }
  it->second.has_entry = true;
  ++entries_;
  return true;
}

std::unique_ptr<SchemaIndex> SchemaIndex::Build(std::string_view text, int current_year,
                                                std::string* duplicate) {
  std::unique_ptr<SchemaIndex> index(new SchemaIndex);
  // A key per line and the built-in numbers, made room for at once so that
  // the table does not rehash again and again while it fills.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  index->nodes_.reserve(std::max(kExpectedEntries, lines + kBuiltinNumbers));
  std::string expanded;
  bool ok = true;
  res::ForEachLine(text, [&](std::string_view line) {
    if (!ok) return;
    if (line.find("%y") == std::string_view::npos) {
      ok = index->LoadLine(line, duplicate);
      return;
    }
    for (int year = kFirstYear; ok && year <= current_year + 2; ++year) {
      expanded.assign(line);
      ReplaceAll(&expanded, "%y", std::to_string(year));
      ok = index->LoadLine(expanded, duplicate);
    }
  });
  if (!ok) return nullptr;
  for (int n = 1; n <= kBuiltinNumbers; ++n) {
    std::string key = std::to_string(n);
    Node& node = index->nodes_[key];
    if (!node.has_entry) ++index->entries_;
    node.entry = key + " =число";
    node.has_entry = true;
  }
  // Phrase prefixes: every head of a key that the key continues with "_".
  std::vector<std::string> prefixes;
  for (const auto& [key, node] : index->nodes_) {
    for (std::size_t pos = key.find('_'); pos != std::string::npos; pos = key.find('_', pos + 1)) {
      prefixes.emplace_back(key, 0, pos);
    }
  }
  for (auto& p : prefixes) index->nodes_[std::move(p)].prefix = true;
  return index;
}

void Init(std::string_view text) {
  std::string duplicate;
  auto index = SchemaIndex::Build(text, CurrentYear(), &duplicate);
  if (!index) {
    std::fprintf(stderr, "double schema key: %s\n", duplicate.c_str());
    std::fflush(stderr);
    std::exit(1);
  }
  ModuleIndex() = std::move(*index);
}

const SchemaIndex& Index() { return ModuleIndex(); }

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
  auto probe = index_->Find(key);
  if (probe.entry == nullptr) {
    out->Clear();
    return;
  }
  Parse(*probe.entry, out);
}

}  // namespace lexora::word
