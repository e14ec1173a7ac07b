// Fuzz target for the token state: arbitrary token streams over a fixture
// dictionary and schema. The first byte picks the mode:
//   even: the rest is split at "\n" into raw tokens (any bytes, empty ones too);
//   odd:  each further byte picks a token from a fixed vocabulary, and the
//         result must equal that of the plain reference search.
// Build and run: bash scripts/fuzz.sh state [seconds].
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "miner/reference_state.h"
#include "miner/state.h"
#include "word/forms.h"
#include "word/schema.h"

namespace {

constexpr std::string_view kForms =
    "москва москвы москве\n"
    "река реки реке\n"
    "сталь стали\n"
    "стать стали\n"
    "а аа\n"
    "б бб\n"
    "в-г вг\n";

constexpr std::string_view kSchema =
    "москва +москва =гео\n"
    "река +река =вода\n"
    "=гео_река +$1_река +$3 +@2 =гео\n"
    "=гео_=вода_. +@1 +$5 =страна\n"
    "=вода_=вода_=вода_=вода_=вода +$1$2$3$4$5 =орг\n"
    "москва_река +москва-река =гео\n"
    "сталь +сталь\n"
    "стать +стать !\n"
    "а_б_в_г_д +абвгд =лицо\n"
    "а_б +аб\n"
    "а +а =вода\n"
    "\"к\" +\"к\" +к\n"
    "к +к\n"
    "в-г +вг\n";

const char* const kVocabulary[] = {
    "москва", "москвы", "реке", "река", "стали",           "сталь", "а", "аа", "б", "бб",
    "в",      "г",      "д",    "в-г",  "а-а-а-а-а-а-а-а", "\"к\"", "к", ".",  "!", "?",
    ",",      "\"",     "",     "=гео", "москва_река",     "_"};

struct Fixture {
  lexora::word::forms::Index forms = lexora::word::forms::Index::Build(kForms);
  std::unique_ptr<lexora::word::SchemaIndex> index;
  lexora::word::Schema schema;
  Fixture() {
    std::string duplicate;
    index = lexora::word::SchemaIndex::Build(kSchema, 2026, &duplicate);
    if (!index) std::abort();
    schema = lexora::word::Schema(*index);
  }
};

bool Same(const lexora::miner::StateResult& a, const lexora::miner::StateResult& b) {
  return a.Tags == b.Tags && a.Slang == b.Slang && a.People == b.People &&
         a.Countries == b.Countries && a.Org == b.Org && a.Geo == b.Geo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture fixture;
  if (size == 0) return 0;
  lexora::miner::State state(fixture.forms, fixture.schema);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) == 0) {
    const std::size_t bytes = rest.size();
    while (true) {
      std::size_t end = rest.find('\n');
      state.OnToken(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    auto result = state.Finish();
    if (result.Tags.size() > bytes + 64) std::abort();
    return 0;
  }
  lexora::miner::testing::ReferenceState reference(fixture.forms, fixture.schema);
  constexpr std::size_t kWords = sizeof(kVocabulary) / sizeof(kVocabulary[0]);
  for (std::size_t i = 1; i < size && i < 400; ++i) {
    const char* token = kVocabulary[data[i] % kWords];
    state.OnToken(token);
    reference.OnToken(token);
  }
  if (!Same(state.Finish(), reference.Finish())) std::abort();
  return 0;
}
