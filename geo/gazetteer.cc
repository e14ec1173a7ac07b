/*
 * Turns a text of place names into a name table and a vector of coordinates beside it, and answers
 * lookups from the two. Load unpacks the gzip bytes and gives the text to Build, which interns
 * each name and stores its coordinates under the id it got. Get goes the same way: name to id, id
 * to record.
 */
#include "geo/gazetteer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "res/gzip.h"
#include "res/lines.h"
#include "word/number.h"

namespace lexora::geo {
namespace {

std::optional<double> Degrees(std::string_view field) {
  const std::optional<double> v = word::ParseFloatLiteral(field);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

Store Store::Build(std::string_view text) {
  Store store;
  // One per 16 bytes of text plus 16, at most 131072: 1600 bytes give 116.
  store.names_ = word::StringTable(std::min<std::size_t>(131072, text.size() / 16 + 16));
  std::string lower;
  std::string name;
  std::vector<std::string_view> fields;
  res::ForEachLine(text, [&](std::string_view line) {
    res::SplitFields(res::LowerLine(line, lower), fields);
    if (fields.size() != 3) return;
    const std::optional<double> lat = Degrees(fields[1]);
    const std::optional<double> lon = Degrees(fields[2]);
    if (!lat || !lon) return;
    name.assign(fields[0]);
    std::replace(name.begin(), name.end(), '_', ' ');
    // A name seen before gives its old id, so the write below replaces the earlier coordinates.
    const std::uint32_t id = store.names_.Intern(name);
    if (id == word::StringTable::kNone) return;
    // Ids index coords_, so it must reach the id before the write.
    if (id >= store.coords_.size()) store.coords_.resize(id + 1);
    store.coords_[id] = Coords{*lat, *lon};
  });
  store.names_.ShrinkToFit();
  store.coords_.shrink_to_fit();
  return store;
}

const Coords* Store::Get(std::string_view name) const {
  const std::uint32_t id = names_.Find(name);
  return id == word::StringTable::kNone ? nullptr : &coords_[id];
}

util::Status Load(std::span<const unsigned char> gz, Store& out) {
  res::Prepared text = res::PrepareData(gz);
  if (!text.status.ok()) return text.status;
  out = Store::Build(text.text);
  return {};
}

}  // namespace lexora::geo
