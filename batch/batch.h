#ifndef LEXORA_BATCH_BATCH_H_
#define LEXORA_BATCH_BATCH_H_

// lexora-batch: the analyse route over a corpus of JSON lines, without HTTP.
//
// Each input line is one analyse request record, exactly the body the service
// takes on POST /lexora/api/v1/analyse; each output line is the answer the
// service gives for it (the same route handler, envelope and JSON writer run
// in process), in input order: line N of the output answers line N of the
// input. A line the service would refuse gets the service's error answer and
// a message on standard error, and the run goes on.

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "app/loaders.h"

namespace lexora::batch {

struct Options {
  std::string input = "-";   // "-": standard input
  std::string output = "-";  // "-": standard output
  unsigned workers = 0;      // 0: two per core
  bool no_progress = false;
  std::string names = "all";  // "schema": the schema's name lists alone
};

struct ParsedArgs {
  Options options;
  std::optional<int> exit_status;  // 2 after an error, 0 after -h
};

// Options with one or two dashes, values after "=" or as the next argument;
// one optional file argument after them. Errors and help go to `err`.
ParsedArgs ParseArgs(std::span<const std::string> args, std::ostream& err);

// The whole run. Exit status: 0 when every line was answered (error answers
// included), 1 when reading or writing failed or a resource did not load, 2
// after a command-line error or when the output is the input file.
int Main(int argc, char** argv, const app::LoaderTable& loaders);

}  // namespace lexora::batch

#endif  // LEXORA_BATCH_BATCH_H_
