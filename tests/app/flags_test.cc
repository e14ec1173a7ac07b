/*
 * Checks command-line parsing and resource loading through their public calls. Two table-driven
 * tests feed argument lists to ParseCommandLine: one flattens the parsed options into a string,
 * the other compares the exit status and the error text. The usage listing and the error outputs
 * are held against the same constant. The loader tests start from DefaultLoaders, first pinning
 * the slot order, then swapping in stub functions so that LoadResources runs without real data.
 */
#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/flags.h"
#include "app/loaders.h"

namespace lexora::app {
namespace {

// Compared byte for byte, tabs included, so a changed flag name, default or help text must be
// changed here too. The first line holds the program name, which is why tests expecting this text
// pass "./lexora".
const char kUsage[] =
    "Usage of ./lexora:\n"
    "  -d\trun as daemon\n"
    "  -disable-stderr-log\n"
    "    \tdisable log to stderr\n"
    "  -host string\n"
    "    \tlisten host (default \"0.0.0.0\")\n"
    "  -log-dir string\n"
    "    \tlog directory\n"
    "  -log-level string\n"
    "    \tlog level: trace, debug, info, warn, error (default \"info\")\n"
    "  -log-rotate string\n"
    "    \tlog rotate interval: min, hour, day, month, year (default \"day\")\n"
    "  -names string\n"
    "    \tname lists: schema (the keyword schema's) or all (with the tagger's names) (default \"all\")\n"
    "  -port int\n"
    "    \tlisten port (default 8000)\n"
    "  -ssl-cert string\n"
    "    \tssl cert\n"
    "  -ssl-key string\n"
    "    \tssl private key\n"
    "  -version\n"
    "    \tshow command version\n";

TEST(FlagsTest, UsageListing) { EXPECT_EQ(Usage("./lexora"), kUsage); }

TEST(FlagsTest, ParsesOptions) {
  struct Row {
    std::vector<std::string> args;
    std::string dump;  // d host port key cert dir level rotate nostderr version | rest
  };
  // A boolean flag takes a value only after "=": in "-d false -port 1" the word "false" ends the
  // flags, so d is 1, the port stays 8000 and three words are left over. A flag that needs a value
  // takes the next word even if it looks like a flag ("-host -d"). A repeated flag keeps its last
  // value, and 70000, -5 and "weekly" pass through unchecked.
  const std::vector<Row> rows = {
      {{}, "0 0.0.0.0 8000 || info day 0 0 |"},
      {{"-d", "--host", "127.0.0.1", "-port=9000"}, "1 127.0.0.1 9000 || info day 0 0 |"},
      {{"--ssl-key=k.pem", "-ssl-cert", "c.pem", "-log-dir", "/tmp/x"},
       "0 0.0.0.0 8000 k.pem|c.pem|/tmp/x info day 0 0 |"},
      {{"-log-level", "INFO", "-log-rotate=weekly", "--disable-stderr-log", "-version"},
       "0 0.0.0.0 8000 || INFO weekly 1 1 |"},
      {{"-d=false", "-version=T", "-disable-stderr-log=0"}, "0 0.0.0.0 8000 || info day 0 1 |"},
      {{"-d", "false", "-port", "1"}, "1 0.0.0.0 8000 || info day 0 0 |false -port 1"},
      {{"-port", "0x1F40"}, "0 0.0.0.0 8000 || info day 0 0 |"},
      {{"-port", "0o17", "-port", "-5"}, "0 0.0.0.0 -5 || info day 0 0 |"},
      {{"-port", "1_000"}, "0 0.0.0.0 1000 || info day 0 0 |"},
      {{"-port", "70000"}, "0 0.0.0.0 70000 || info day 0 0 |"},
      {{"-host", "-d"}, "0 -d 8000 || info day 0 0 |"},
      {{"-host="}, "0  8000 || info day 0 0 |"},
      {{"--", "-d"}, "0 0.0.0.0 8000 || info day 0 0 |-d"},
      {{"-", "-d"}, "0 0.0.0.0 8000 || info day 0 0 |- -d"},
      {{"serve", "-d"}, "0 0.0.0.0 8000 || info day 0 0 |serve -d"},
      {{"-names", "schema"}, "0 0.0.0.0 8000 || info day 0 0 schema |"},
  };
  for (const auto& row : rows) {
    std::ostringstream err;
    const ParseResult r = ParseCommandLine(row.args, "lexora", err);
    ASSERT_FALSE(r.exit_status) << err.str();
    const Options& o = r.options;
    // Empty key, cert and dir leave just "||", as in the default row. The names value is added
    // only when it differs from "all", so most rows omit it.
    std::string dump = std::to_string(o.d) + " " + o.host + " " + std::to_string(o.port) + " " +
                       o.ssl_key + "|" + o.ssl_cert + "|" + o.log_dir + " " + o.log_level + " " +
                       o.log_rotate + " " + std::to_string(o.disable_stderr_log) + " " +
                       std::to_string(o.version) + (o.names == "all" ? "" : " " + o.names) + " |";
    for (std::size_t i = 0; i < r.rest.size(); ++i) dump += (i ? " " : "") + r.rest[i];
    std::string args;
    for (const auto& a : row.args) args += a + " ";
    EXPECT_EQ(dump, row.dump) << "args: " << args;
    // A successful parse prints nothing, even with -version, which only sets its option.
    EXPECT_EQ(err.str(), "") << "args: " << args;
  }
}

TEST(FlagsTest, ErrorsAndHelp) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string first_line;  // empty: the output is the usage listing alone
  };
  // Errors show the flag with one dash however it was typed. Help ends parsing at once with status
  // 0, so the unknown -x after "-help=1" is not reported.
  const std::vector<Row> rows = {
      {{"-x"}, 2, "flag provided but not defined: -x"},
      {{"--no-such=1"}, 2, "flag provided but not defined: -no-such"},
      {{"-port", "abc"}, 2, "invalid value \"abc\" for flag -port: parse error"},
      {{"-port=8o"}, 2, "invalid value \"8o\" for flag -port: parse error"},
      {{"-port", "08"}, 2, "invalid value \"08\" for flag -port: parse error"},
      {{"-port", "_1"}, 2, "invalid value \"_1\" for flag -port: parse error"},
      {{"-port", "99999999999999999999"}, 2,
       "invalid value \"99999999999999999999\" for flag -port: value out of range"},
      {{"-d=maybe"}, 2, "invalid value \"maybe\" for flag -d: parse error"},
      {{"-port"}, 2, "flag needs an argument: -port"},
      {{"-d", "--log-dir"}, 2, "flag needs an argument: -log-dir"},
      {{"-names", "tagger"}, 2, "invalid value \"tagger\" for flag -names: not all or schema"},
      {{"---d"}, 2, "bad flag syntax: ---d"},
      {{"-=x"}, 2, "bad flag syntax: -=x"},
      {{"-h"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"-d", "-help=1", "-x"}, 0, ""},
  };
  for (const auto& row : rows) {
    std::ostringstream err;
    const ParseResult r = ParseCommandLine(row.args, "./lexora", err);
    // Asks whether a status is present, not whether it is nonzero: help yields 0 and still passes.
    // The dereference below depends on it.
    ASSERT_TRUE(r.exit_status) << row.args[0];
    EXPECT_EQ(*r.exit_status, row.status) << row.args[0];
    const std::string want = row.first_line.empty() ? kUsage : row.first_line + "\n" + kUsage;
    EXPECT_EQ(err.str(), want) << row.args[0];
  }
}

TEST(LoadersTest, SlotsInTheStartUpOrder) {
  const LoaderTable t = DefaultLoaders();
  const std::vector<std::string> names = {
      "sentiment classifier", "document classifier", "general stop words", "sentiment stop words",
      "general sequences",    "sentiment sequences", "word forms",        "stemmer",
      "gazetteer",            "name tagger",         "schema",
      "frequent tokens",      "keyword frequencies"};
  // Must hold before the loop, which indexes both lists by the same i.
  ASSERT_EQ(t.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(t[i].name, names[i]);
}

TEST(LoadersTest, FirstFailureStopsAndNamesItsLoader) {
  // Which loaders ran, as bits by slot; the word forms slot starts early.
  for (const std::size_t failing : std::vector<std::size_t>{0, 4, 6, 9}) {
    // Atomic so that no bit is lost if the early slot overlaps another. The stubs refer to this
    // local, so LoadResources must be finished with them when it returns.
    std::atomic<unsigned> ran{0};
    LoaderTable t = DefaultLoaders();
    for (std::size_t i = 0; i < t.size(); ++i) {
      t[i].init = [&ran, i, failing](miner::Resources&) {
        ran |= 1u << i;
        return i == failing ? util::Status::Error("broken") : util::Status::Ok();
      };
    }
    miner::Resources r;
    const util::Status st = LoadResources(t, &r);
    EXPECT_EQ(st.message(), std::string(t[failing].name) + ": broken");
    // For failing slot 4 this is (1 << 5) - 1 = 31, bits 0 to 4.
    const unsigned before = (1u << (failing + 1)) - 1;  // every slot up to the failing one
    // Bit 6 is masked on both sides because word forms may have run before an earlier slot fails.
    // For slot 9, 1023 becomes 959. Equality also proves that no other later slot ran.
    EXPECT_EQ(ran & ~(1u << 6), before & ~(1u << 6)) << failing;
  }
}

}  // namespace
}  // namespace lexora::app
