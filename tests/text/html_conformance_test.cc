// Runs the public html5lib tokenizer tests (JSON, tests/text/html5lib). Every
// test runs once for each starting state it names, on the whole input and
// again fed one byte per read (so every chunk boundary is crossed). Parse errors are not compared: the
// tokenizer does not report them. Each file prints its pass rate.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "text/html_tokenizer.h"
#include "text/utf8.h"

namespace lexora::text {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kTestDir = fs::path(LEXORA_SOURCE_DIR) / "tests" / "text" / "html5lib";

// The second round of unescaping of "doubleEscaped" tests: \uHHHH.
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 5 < s.size() && s[i + 1] == 'u') {
      // Surrogates come out the generalised way (three bytes), as the tests mean them.
      AppendUtf8(out, static_cast<char32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16)));
      // Skips five characters; the loop's own increment takes the sixth.
      i += 5;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Works down through arrays and objects and unescapes the strings it meets; other values, such as
// null or true, come back unchanged.
json UnescapeAll(const json& j) {
  if (j.is_string()) return Unescape(j.get<std::string>());
  if (j.is_array() || j.is_object()) {
    json out = j;
    for (auto it = out.begin(); it != out.end(); ++it) *it = UnescapeAll(*it);
    if (j.is_object()) {
      // Keys cannot be changed through an iterator, so an object whose values are done is rebuilt
      // under unescaped keys.
      json keyed = json::object();
      for (auto it = out.begin(); it != out.end(); ++it) keyed[Unescape(it.key())] = it.value();
      return keyed;
    }
    return out;
  }
  return j;
}

// The replace handler matters here: dump throws on ill-formed UTF-8 by default, and unescaped
// surrogates are just that.
std::string Show(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Maps a state name from the test files to the tokenizer's content mode; an unlisted name gives
// nullopt, which the test treats as a failure.
std::optional<HtmlContent> ContentOf(const std::string& state) {
  static const std::map<std::string, HtmlContent> kStates = {
      {"Data state", HtmlContent::kData},
      {"PLAINTEXT state", HtmlContent::kPlaintext},
      {"RCDATA state", HtmlContent::kRcdata},
      {"RAWTEXT state", HtmlContent::kRawtext},
      {"Script data state", HtmlContent::kScriptData},
      {"CDATA section state", HtmlContent::kCdataSection},
  };
  const auto it = kStates.find(state);
  if (it == kStates.end()) return std::nullopt;
  return it->second;
}

// Drains the tokenizer into a JSON array of the same shape as a test's "output", so that the two
// can be compared directly.
json Tokenize(HtmlTokenizer& t) {
  json out = json::array();
  // Keeps an absent identifier (null) apart from one that is present but empty ("").
  auto opt = [](const std::optional<std::string_view>& v) {
    return v ? json(std::string(*v)) : json(nullptr);
  };
  for (HtmlTokenKind k = t.Next(); k != HtmlTokenKind::kEnd; k = t.Next()) {
    switch (k) {
      case HtmlTokenKind::kText:
        // Neighbouring text tokens are joined, because the expected output has one Character entry
        // per run however the tokenizer cut it: "a" then "b" becomes ["Character", "ab"].
        if (!out.empty() && out.back()[0] == "Character") {
          out.back()[1] = out.back()[1].get<std::string>() + std::string(t.Text());
        } else {
          out.push_back({"Character", std::string(t.Text())});
        }
        break;
      case HtmlTokenKind::kStartTag:
      case HtmlTokenKind::kSelfClosingTag: {
        json attrs = json::object();
        for (const HtmlAttribute& a : t.Attributes()) {
          attrs[std::string(a.name)] = std::string(a.value);
        }
        json tag = {"StartTag", std::string(t.TagName()), attrs};
        // Only a self-closing tag has a fourth element, as in ["StartTag", "br", {}, true].
        if (k == HtmlTokenKind::kSelfClosingTag) tag.push_back(true);
        out.push_back(tag);
        break;
      }
      case HtmlTokenKind::kEndTag:
        out.push_back({"EndTag", std::string(t.TagName())});
        break;
      case HtmlTokenKind::kComment:
        out.push_back({"Comment", std::string(t.Text())});
        break;
      case HtmlTokenKind::kDoctype: {
        // The last field of the expected entry says whether the doctype is correct, so
        // force_quirks is negated.
        const HtmlDoctype d = t.Doctype();
        out.push_back(
            {"DOCTYPE", opt(d.name), opt(d.public_id), opt(d.system_id), !d.force_quirks});
        break;
      }
      case HtmlTokenKind::kEnd:
        break;
    }
  }
  return out;
}

// Failures that stay, by file and description, with the reason.
const std::map<std::pair<std::string, std::string>, std::string>& KnownFailures() {
  static const std::map<std::pair<std::string, std::string>, std::string> kKnown = {
      // A lone surrogate cannot occur in UTF-8 input: its three-byte form
      // is ill-formed and is read as U+FFFD, as the decoding rules say.
      {{"unicodeCharsProblematic.test", "Invalid Unicode character U+DFFF"}, "lone surrogate"},
      {{"unicodeCharsProblematic.test", "Invalid Unicode character U+D800"}, "lone surrogate"},
      {{"unicodeCharsProblematic.test",
        "Invalid Unicode character U+DFFF with valid preceding character"},
       "lone surrogate"},
      {{"unicodeCharsProblematic.test",
        "Invalid Unicode character U+D800 with valid following character"},
       "lone surrogate"},
  };
  return kKnown;
}

class Html5libTokenizerFile : public testing::TestWithParam<const char*> {};

// One run is one test in one starting state, and it passes only if both ways of reading the input
// give the expected tokens.
TEST_P(Html5libTokenizerFile, Passes) {
  const std::string file = GetParam();
  std::ifstream in(kTestDir / file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  const json doc = json::parse(in);
  int runs = 0, passed = 0, known = 0;
  for (const json& test : doc.at("tests")) {
    const bool double_escaped = test.value("doubleEscaped", false);
    const std::string description = test.at("description").get<std::string>();
    std::string input = test.at("input").get<std::string>();
    json expected = test.at("output");
    if (double_escaped) {
      input = Unescape(input);
      expected = UnescapeAll(expected);
    }
    std::vector<std::string> states = {"Data state"};
    if (test.contains("initialStates"))
      states = test["initialStates"].get<std::vector<std::string>>();
    for (const std::string& state : states) {
      const std::optional<HtmlContent> content = ContentOf(state);
      // A fatal assertion returns from the test body, so an unknown state also ends the remaining
      // tests of this file.
      ASSERT_TRUE(content) << "unknown state " << state;
      ++runs;
      std::string failure;
      // The whole input goes first; the break on a mismatch keeps the first failure, and its
      // message says if it came from the bytewise reading.
      for (const bool bytewise : {false, true}) {
        std::size_t at = 0;
        HtmlReader reader = [&input, &at, bytewise](char* buf, std::size_t size) -> std::size_t {
          // Never copies more than the buffer holds or the input has left. Read bytewise, "<a>"
          // gives 1, 1, 1 and then 0 at the end of input.
          const std::size_t n = std::min(bytewise ? std::size_t{1} : size, input.size() - at);
          std::memcpy(buf, input.data() + at, n);
          at += n;
          return n;
        };
        // The reader refers to input and at, which are declared earlier and so outlive the
        // tokenizer. Comments are kept because the expected output lists them.
        HtmlTokenizer t(reader, {.switch_content = false, .keep_comments = true});
        // The starting state and the last start tag have to be set before Tokenize asks for the
        // first token.
        t.SetContent(*content);
        if (test.contains("lastStartTag"))
          t.SetLastStartTag(test["lastStartTag"].get<std::string>());
        const json got = Tokenize(t);
        if (got != expected) {
          failure = std::string(bytewise ? "read byte by byte: " : "") + "got " + Show(got) +
                    " expected " + Show(expected);
          break;
        }
      }
      if (failure.empty()) {
        // The list of known failures is looked up only after a mismatch, so a listed test that
        // passes counts as passed. The lookup ignores the state, so an entry covers each state its
        // test names.
        ++passed;
      } else if (KnownFailures().count({file, description})) {
        ++known;
      } else {
        ADD_FAILURE() << file << " [" << description << "] in " << state << "\n  input "
                      << Show(json(input)) << "\n  " << failure;
      }
    }
  }
  std::printf("%s: %d of %d passed (%.1f%%), %d known failures\n", file.c_str(), passed, runs,
              runs ? 100.0 * passed / runs : 100.0, known);
}

INSTANTIATE_TEST_SUITE_P(Files, Html5libTokenizerFile,
                         testing::Values("test1.test", "test2.test", "test3.test",
                                         "contentModelFlags.test", "escapeFlag.test",
                                         "entities.test", "namedEntities.test",
                                         "numericEntities.test", "unicodeChars.test",
                                         "unicodeCharsProblematic.test", "pendingSpecChanges.test"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           // GoogleTest does not allow a dot in a parameter name, so "test1.test"
                           // becomes "test1". The part before the dot has to be unique among the
                           // files.
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

}  // namespace
}  // namespace lexora::text
