#include "lang/detect.h"

#include <array>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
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
struct ScoreSink {
  const ProfileTable& profiles;
  std::vector<std::uint64_t>& hits;  // by set id
  void operator()(std::uint64_t code) { ++hits[profiles.Find(code)]; }
};

std::string Winner(const ProfileTable& profiles, const std::vector<std::uint64_t>& hits) {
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
  std::vector<std::string> ranked = counter.Slice(1, true);
  return ranked.empty() ? "??" : ranked.front();
}

template <class Code>
std::string DetectWith(const ProfileTable& profiles, Code&& code) {
  std::vector<std::uint64_t> hits(profiles.sets().size());
  ScoreSink sink{profiles, hits};
  code(sink);
  return Winner(profiles, hits);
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
  return DetectWith(profiles, [text](ScoreSink& sink) {
    internal::CodeText(text.data(), text.size(), sink);
  });
}

std::string Detect(std::string_view text) { return Detect(text, BuiltInProfiles()); }

std::string Detect(ByteSource& text) {
  return DetectWith(BuiltInProfiles(),
                    [&text](ScoreSink& sink) { internal::CodeSource(text, sink); });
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
