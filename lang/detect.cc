#include "lang/detect.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "lang/code_map.h"
#include "lang/coder.h"
#include "lang/counter.h"
#include "lang/trgm.h"

namespace lexora::lang {
namespace {

// Loads the built-in profiles during program initialisation, before main.
[[maybe_unused]] const bool kProfilesLoaded = (BuiltInProfiles(), true);

// Counts, per language set, the code occurrences a profile holds. Looking
// every occurrence up gives the same scores as counting the codes first and
// weighing each distinct code by its count, without building a code map.
//
// Most of Detect's time goes to these lookups, so the sink is a value of raw
// pointers the coder keeps in registers, and a lookup takes no branch on
// whether the code is found (profiles.h).
//
// Letters are counted as well: all of them in a member, which the coder keeps
// in a register, and those of the scripts of one language (rare in most
// texts, so the branch is well predicted) by script class.
// The neighbours of Russian, in the bit order of ScoreSink::unwritten.
constexpr std::array<std::string_view, 6> kNeighbours = {"be", "bg", "kk", "mk", "sr", "uk"};
constexpr std::uint8_t kBe = 1, kBg = 2, kMk = 8, kSr = 16, kUk = 32;

// Per letter а..я (U+0430..U+044F): the neighbours that never write it
// (Russian writes them all). Belarusian writes і for и and no щ or ъ;
// Ukrainian no ы, э or ъ; Bulgarian no ы or э; Serbian and Macedonian none
// of й, щ, ъ, ь, ы, э, ю, я. Kazakh writes every Russian letter.
constexpr std::array<std::uint8_t, 32> kUnwritten = [] {
  std::array<std::uint8_t, 32> t{};
  const auto mark = [&t](char16_t letter, std::uint8_t neighbours) {
    t[letter - u'а'] |= neighbours;
  };
  mark(u'и', kBe);
  mark(u'й', kMk | kSr);
  mark(u'щ', kBe | kMk | kSr);
  mark(u'ъ', kBe | kMk | kSr | kUk);
  mark(u'ь', kMk | kSr);
  mark(u'ы', kBg | kMk | kSr | kUk);
  mark(u'э', kBg | kMk | kSr | kUk);
  mark(u'ю', kMk | kSr);
  mark(u'я', kMk | kSr);
  return t;
}();

struct ScoreSink {
  ProfileTable::View table;
  std::uint64_t* hits;     // by set id
  std::uint64_t* scripts;  // letters by script class; class 0 is not counted
  std::uint64_t letters = 0;
  // The neighbours (bits as in kNeighbours) that the text's letters rule out.
  std::uint8_t unwritten = 0;
  void operator()(std::uint64_t code) {
    ++hits[table.Find(code)];
    // The newest two positions: a letter of а..я, and Bulgarian's ь, which
    // stands only before о.
    const std::uint64_t last = code & 0xFFFF;
    if (last - u'а' < kUnwritten.size()) [[likely]] unwritten |= kUnwritten[last - u'а'];
    if ((code >> 16 & 0xFFFF) == u'ь' && last != u'о') unwritten |= kBg;
  }
  void Letter(std::uint32_t script_class) {
    ++letters;
    if (script_class != internal::kOtherScript) [[unlikely]] {
      ++scripts[script_class];
    }
  }
};

// What one coding of a text gives: the code occurrences per set id, the
// letters, in all and per script class, and the neighbours ruled out.
struct Tally {
  std::vector<std::uint64_t> hits;
  std::array<std::uint64_t, internal::kScriptClasses> scripts{};
  std::uint64_t letters = 0;
  std::uint8_t unwritten = 0;
};

// The language whose script more than half of the letters are written in,
// when that script is written by that language alone; "" otherwise.
std::string_view ScriptLanguage(const ProfileTable& profiles, const Tally& tally) {
  static constexpr std::array<std::string_view, internal::kScriptClasses> kLanguage = {
      "", "ar", "hy", "ka", "el", "zh"};
  for (std::size_t c = 1; c < kLanguage.size(); ++c) {
    if (tally.scripts[c] * 2 <= tally.letters) continue;
    const auto& languages = profiles.languages();
    if (std::find(languages.begin(), languages.end(), kLanguage[c]) != languages.end()) {
      return kLanguage[c];
    }
  }
  return "";
}

constexpr std::string_view kRussian = "ru";
// Chosen on a validation half of the language sentences (node
// tools/lang/accuracy.mjs --choose), the other half measuring it.
constexpr std::uint64_t kNeighbourEvidence = 12;

// The ranked languages with their scores, from the hits per set.
std::vector<std::pair<std::string, std::uint64_t>> Rank(const ProfileTable& profiles,
                                                        const std::vector<std::uint64_t>& hits) {
  const auto& languages = profiles.languages();
  std::array<std::uint64_t, 32> scores{};
  for (std::size_t set = 1; set < hits.size(); ++set) {
    if (hits[set] == 0) continue;
    std::uint32_t mask = profiles.sets()[set];
    for (std::size_t i = 0; i < languages.size(); ++i) {
      if ((mask >> i) & 1) scores[i] += hits[set];
    }
  }
  Counter counter;
  for (std::size_t i = 0; i < languages.size(); ++i) counter.Inc(languages[i], scores[i]);
  std::vector<std::pair<std::string, std::uint64_t>> ranked;
  for (std::string& language : counter.Slice(1, true)) {
    auto it = std::find(languages.begin(), languages.end(), language);
    std::uint64_t score = scores[static_cast<std::size_t>(it - languages.begin())];
    ranked.emplace_back(std::move(language), score);
  }
  // Russian goes first among equal scores: the service reads Russian, and a
  // Russian text whose few telling codes are missing scores the same for a
  // neighbour whose profile holds the common ones.
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    if (ranked[i].first != kRussian) continue;
    for (; i > 0 && ranked[i - 1].second == ranked[i].second; --i) {
      std::swap(ranked[i - 1], ranked[i]);
    }
    break;
  }
  return ranked;
}

template <class Code>
Tally Count(const ProfileTable& profiles, Code&& code) {
  Tally tally;
  tally.hits.resize(profiles.sets().size());
  ScoreSink sink{profiles.view(), tally.hits.data(), tally.scripts.data()};
  code(sink);
  tally.letters = sink.letters;
  tally.unwritten = sink.unwritten;
  return tally;
}

// The first language of Rank without building it: the highest score, Russian
// among equal ones, else the first in load order, which is code order.
std::string Winner(const ProfileTable& profiles, const Tally& tally) {
  if (std::string_view by_script = ScriptLanguage(profiles, tally); !by_script.empty()) {
    return std::string(by_script);
  }
  const auto& languages = profiles.languages();
  std::array<std::uint64_t, 32> scores{};
  for (std::size_t set = 1; set < tally.hits.size(); ++set) {
    if (tally.hits[set] == 0) continue;
    std::uint32_t mask = profiles.sets()[set];
    for (std::size_t i = 0; i < languages.size(); ++i) {
      if ((mask >> i) & 1) scores[i] += tally.hits[set];
    }
  }
  std::size_t best = languages.size();
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (scores[i] == 0) continue;
    if (best == languages.size() || scores[i] > scores[best] ||
        (scores[i] == scores[best] && languages[i] == kRussian)) {
      best = i;
    }
  }
  if (best == languages.size()) return "??";
  // A neighbour of Russian with a handful of codes of evidence is a short
  // Russian text more often than not, and one whose text holds a letter it
  // never writes is Russian: either stays Russian.
  const auto neighbour = std::find(kNeighbours.begin(), kNeighbours.end(), languages[best]);
  if (neighbour != kNeighbours.end() &&
      (scores[best] < kNeighbourEvidence ||
       (tally.unwritten >> (neighbour - kNeighbours.begin()) & 1)) &&
      std::find(languages.begin(), languages.end(), kRussian) != languages.end()) {
    return std::string(kRussian);
  }
  return languages[best];
}

// Below this many bytes in all, a thread costs more than the coding it saves.
constexpr std::size_t kThreadThreshold = 16 * 1024;

double Similarity(CodeMap& first, const CodeMap& second) {
  std::uint64_t shared = 0;
  second.ForEach([&](std::uint64_t code, std::uint64_t) {
    if (first.Count(code) != 0) ++shared;
    first.Set(code, 1);
  });
  if (first.empty()) return 1.0;
  return static_cast<double>(shared) / static_cast<double>(first.size());
}

// Runs code_a on a second thread and code_b on this one; returns when both
// are done. Falls back to running both here when no thread can be started.
// An exception of the second thread is rethrown here after the join, so none
// leaves its thread.
template <class A, class B>
void RunBoth(A&& code_a, B&& code_b) {
  std::exception_ptr failure;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        code_a();
      } catch (...) {
        failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    code_a();
    code_b();
    return;
  }
  try {
    code_b();
  } catch (...) {
    worker.join();
    throw;
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::string Detect(std::string_view text, const ProfileTable& profiles) {
  return Winner(profiles, Count(profiles, [text](ScoreSink& sink) {
                  internal::CodeText(text.data(), text.size(), sink);
                }));
}

std::string Detect(std::string_view text) { return Detect(text, BuiltInProfiles()); }

std::string Detect(ByteSource& text) {
  const ProfileTable& profiles = BuiltInProfiles();
  return Winner(profiles,
                Count(profiles, [&text](ScoreSink& sink) { internal::CodeSource(text, sink); }));
}

std::vector<std::pair<std::string, std::uint64_t>> Scores(std::string_view text,
                                                          const ProfileTable& profiles) {
  return Rank(profiles,
              Count(profiles,
                    [text](ScoreSink& sink) { internal::CodeText(text.data(), text.size(), sink); })
                  .hits);
}

double Compare(ByteSource& a, ByteSource& b) {
  CodeMap first(1024), second(1024);
  RunBoth([&] { TrgmMap(a, first); }, [&] { TrgmMap(b, second); });
  return Similarity(first, second);
}

double Compare(std::string_view a, std::string_view b) {
  CodeMap first(1024), second(1024);
  if (a.size() + b.size() < kThreadThreshold) {
    TrgmMap(a, first);
    TrgmMap(b, second);
  } else {
    RunBoth([&] { TrgmMap(a, first); }, [&] { TrgmMap(b, second); });
  }
  return Similarity(first, second);
}

}  // namespace lexora::lang
