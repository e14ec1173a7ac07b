#ifndef LEXORA_APP_FLAGS_H_
#define LEXORA_APP_FLAGS_H_

// The command line. Options may be written with one or two dashes, their
// value after "=" or as the next argument; a boolean option alone means true.
// Parsing stops at the first argument that is not an option (or after "--").

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lexora::app {

struct Options {
  bool d = false;
  std::string host = "0.0.0.0";
  std::int64_t port = 8000;
  std::string ssl_key;
  std::string ssl_cert;
  std::string log_dir;
  std::string log_level = "info";
  std::string log_rotate = "day";
  bool disable_stderr_log = false;
  bool version = false;
  // The name lists: "schema" the keyword schema's alone, "all" with the
  // names the tagger adds.
  std::string names = "all";
};

struct ParseResult {
  Options options;
  // Set when the process must end now: 2 after a command-line error (the
  // message and the usage listing are on `err`), 0 after -h or -help.
  std::optional<int> exit_status;
  std::vector<std::string> rest;  // the arguments after the options
};

// `args` excludes the program name; `program` is the name it was invoked by.
ParseResult ParseCommandLine(std::span<const std::string> args, std::string_view program,
                             std::ostream& err);

// "Usage of <program>:" and the options in name order with their help.
std::string Usage(std::string_view program);

}  // namespace lexora::app

#endif  // LEXORA_APP_FLAGS_H_
