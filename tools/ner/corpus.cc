/*
 * Turns JSON-lines corpora into documents whose entity spans are byte ranges of the UTF-8 text.
 * ReadCorpora drives the work: each parsed line passes through Entities, which maps code point
 * indexes to bytes and separates overlapping mentions, and the result is appended to the caller's
 * hand or silver vector. The hash rules that split documents by id, and the file and flag helpers,
 * stand apart from that path and share no state with it.
 */
#include "tools/ner/corpus.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "res/gzip.h"

namespace lexora::tools::ner {

namespace {

using lexora::ner::Type;

// Byte offset of each code point index (one past the end included).
std::vector<std::size_t> CodePointOffsets(std::string_view s) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so only the others start a code point.
  // "Яa" is the bytes D0 AF 61 and gives {0, 2, 3}; the final 3 lets an exclusive end index point
  // past the last character.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) at.push_back(i);
  }
  at.push_back(s.size());
  return at;
}

// Entities of one JSON line, in bytes, MISC dropped; the ones inside
// another go to `nested` when it is not null.
std::vector<Entity> Entities(const nlohmann::json& j, const std::string& text,
                             std::vector<Entity>* nested = nullptr,
                             std::vector<Entity>* misc = nullptr) {
  const auto at = CodePointOffsets(text);
  std::vector<Entity> all;
  for (const auto& e : j.at("entities")) {
    const std::string type = e.at(2).get<std::string>();
    Entity x;
    if (type == "PER") {
      x.type = Type::kPerson;
    } else if (type == "ORG") {
      x.type = Type::kOrganisation;
    } else if (type == "LOC") {
      x.type = Type::kPlace;
    } else {
      const auto b = e.at(0).get<std::size_t>(), en = e.at(1).get<std::size_t>();
      if (misc != nullptr && b < en && en < at.size()) misc->push_back({at[b], at[en]});
      continue;
    }
    const auto b = e.at(0).get<std::size_t>(), en = e.at(1).get<std::size_t>();
    // Empty, reversed or out-of-range spans are skipped without an error. An end equal to
    // at.size() - 1 is valid: it maps to the end of the text.
    if (b >= en || en >= at.size()) continue;
    x.begin = at[b];
    x.end = at[en];
    all.push_back(x);
  }
  // At equal starts the longer span comes first, so the pass below meets an outer mention before
  // those inside it.
  std::sort(all.begin(), all.end(), [](const Entity& a, const Entity& b) {
    if (a.begin != b.begin) return a.begin < b.begin;
    return a.end > b.end;
  });
  std::vector<Entity> out;
  for (const auto& e : all) {
    // Comparing with the last kept span is enough because kept spans are sorted and disjoint. Of
    // [0,10), [0,4) and [8,12) only the first is kept; the partly overlapping third goes the same
    // way as the inner second.
    if (!out.empty() && e.begin < out.back().end) {
      if (nested != nullptr) nested->push_back(e);
      continue;
    }
    out.push_back(e);
  }
  return out;
}

// Empty lines are skipped; a malformed one makes parse throw, which ends the whole read.
template <typename Fn>
void ForEachJsonLine(const std::string& path, Fn fn) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    fn(nlohmann::json::parse(line));
  }
}

}  // namespace

// The prefix seeds the hash of the id, so this split and the one in Validation draw on different
// hash values for the same document.
bool HeldOut(std::string_view id) {
  std::uint64_t h = lexora::ner::Hash("held-out:");
  h = lexora::ner::Hash(id, h);
  return h % 3 == 0;
}

// A fold outside 0 to 3 matches no document; a negative one becomes a huge unsigned value.
bool Validation(std::string_view id, int fold) {
  std::uint64_t h = lexora::ner::Hash("validation:");
  h = lexora::ner::Hash(id, h);
  return h % 4 == static_cast<std::uint64_t>(fold);
}

std::string FlagValue(int argc, char** argv, int& i) {
  if (i + 1 >= argc) throw std::runtime_error(std::string("missing value of ") + argv[i]);
  return argv[++i];
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
      static_cast<unsigned char>(bytes[1]) == 0x8B) {
    auto p = res::PrepareData({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    if (!p.status.ok()) throw std::runtime_error("broken gzip " + path);
    // A member of a local is not moved implicitly on return, so without std::move the text would
    // be copied.
    return std::move(p.text);
  }
  return bytes;
}

void ReadCorpora(const std::string& shared, std::vector<Document>* hand,
                 std::vector<Document>* silver) {
  const std::string ner = shared + "/ner";
  ForEachJsonLine(ner + "/factrueval2016-devset/factrueval2016_devset.jsonl",
                  [&](const nlohmann::json& j) {
                    Document d;
                    d.id = j.at("id").get<std::string>();
                    d.source = "factrueval";
                    d.text = j.at("text").get<std::string>();
                    d.entities = Entities(j, d.text, &d.nested);
                    hand->push_back(std::move(d));
                  });
  // UNER sentences joined into their news items, in file order.
  std::map<std::string, std::size_t> items;
  ForEachJsonLine(ner + "/uner-russian-pud/uner_russian_pud.jsonl", [&](const nlohmann::json& j) {
    const std::string doc = j.at("doc").get<std::string>();
    const std::string text = j.at("text").get<std::string>();
    // Holds an index, not a pointer, since push_back may reallocate the vector. For a new item,
    // hand->size() is the slot the push_back below fills.
    auto [it, fresh] = items.emplace(doc, hand->size());
    if (fresh) {
      Document d;
      d.id = "uner-" + doc;
      d.source = "uner";
      hand->push_back(std::move(d));
    }
    Document& d = (*hand)[it->second];
    // The newline must be added before base is taken. After a first sentence of 10 bytes, base is
    // 11 and an entity at [0,4) moves to [11,15).
    if (!d.text.empty()) d.text.append("\n");
    const std::size_t base = d.text.size();
    d.text.append(text);
    for (Entity e : Entities(j, text)) {
      e.begin += base;
      e.end += base;
      d.entities.push_back(e);
    }
  });
  for (const char* part : {"train", "dev", "test"}) {
    ForEachJsonLine(ner + "/wikiner-ru-linspector/wikiner_ru_" + std::string(part) + ".jsonl",
                    [&](const nlohmann::json& j) {
                      Document d;
                      d.id = j.at("id").get<std::string>();
                      d.source = "wikiner";
                      d.text = j.at("text").get<std::string>();
                      d.entities = Entities(j, d.text, nullptr, &d.misc);
                      silver->push_back(std::move(d));
                    });
  }
}

}  // namespace lexora::tools::ner
