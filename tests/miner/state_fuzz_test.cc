// Runs the state's fuzz target (fuzz/state_fuzz.cc) over generated inputs;
// the open-ended search is bash scripts/fuzz.sh state.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(StateFuzz, GeneratedInputs) {
  std::mt19937 rng(7);
  for (int i = 0; i < 400; ++i) {
    std::vector<std::uint8_t> input(std::uniform_int_distribution<std::size_t>(0, 300)(rng));
    for (auto& b : input) b = static_cast<std::uint8_t>(rng());
    if (i % 3 == 0) {
      // Mostly newlines and a few letters: many short and empty tokens.
      const std::string alphabet = "\n\n\n.а_=+-\"!";
      for (auto& b : input) b = static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()]);
      if (!input.empty()) input[0] = 0;
    }
    ASSERT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
  }
}

}  // namespace
