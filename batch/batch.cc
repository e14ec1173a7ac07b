/*
 * Turns each input line into an in-process request to the analyse route and gathers the answers
 * into one buffered output. Main parses the arguments, opens and checks both descriptors, loads
 * the stores, and only then starts the ordered pool. The pool pulls lines through the source
 * callback, runs AnalyseLine on its workers and passes the answers to the sink on Main's own
 * thread. The callbacks share Main's local variables without locks, relying on the pool's rules
 * about which thread calls what. A refused line is counted and reported but does not change the
 * exit status.
 */
#include "batch/batch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "api/records.h"
#include "batch/line_reader.h"
#include "batch/ordered_pool.h"
#include "batch/progress.h"
#include "http/server.h"
#include "miner/miner.h"
#include "util/cores.h"

namespace lexora::batch {

namespace {

constexpr std::string_view kUsage =
    "Usage: lexora-batch [options] [file]\n"
    "Analyses each line of file (standard input when absent or \"-\"), one analyse\n"
    "request record as JSON per line, and writes one answer per line in input order.\n"
    "  -o file        write the answers to file (default: standard output)\n"
    "  -workers n     documents analysed at once (default: two per core)\n"
    "  -names l       name lists: all (with the tagger's names, default) or schema\n"
    "  -no-progress   no progress bar (it is shown only when standard error is a terminal)\n";

constexpr std::string_view kAnalysePath = "/lexora/api/v1/analyse";

struct Line {
  std::string text;
  bool too_long = false;
  std::uint64_t number = 0;  // from 1
  std::uint64_t offset = 0;  // input bytes consumed up to the end of this line
};

// Carries its own copy of number and offset, so the sink can report and show progress after the
// Line is gone.
struct Answer {
  std::string body;     // one JSON line, "\n" included
  std::string problem;  // why the line was refused; empty for a 200
  std::uint64_t number = 0;
  std::uint64_t offset = 0;
};

// Writes all of `bytes`; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes) {
  // A write may take only part of the bytes: if 60 of 100 go out, the next round sends the last
  // 40. An interrupted call is simply repeated.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The service's answer to one line: the route runs exactly as it does behind
// the HTTP server (router, handler, recovery, envelope).
Answer AnalyseLine(http::Server& server, Line& line) {
  http::BeastRequest req{http::bhttp::verb::post, kAnalysePath, 11};
  req.set(http::bhttp::field::content_type, "application/json");
  // The text is moved, so from here on it lives only in the request body, where the 400 branch
  // below reads it again.
  req.body() = std::move(line.text);
  http::BeastResponse res;
  {
    http::ResponseWriter w(&res);
    // An overlong line arrives with empty text, so this flag is what tells it from a blank line.
    const http::Request r(req, "-", line.too_long);
    server.ServeHTTP(w, r);
  }
  Answer a;
  a.number = line.number;
  a.offset = line.offset;
  a.body = std::move(res.body());
  // An empty body still becomes a bare newline, which keeps output line N paired with input line
  // N. The empty test must come first because back() needs at least one character.
  if (a.body.empty() || a.body.back() != '\n') a.body.push_back('\n');
  const int status = static_cast<int>(res.result_int());
  if (status == 200) return a;
  if (line.too_long) {
    a.problem = "payload_too_large: longer than " + std::to_string(http::kMaxBodyBytes) + " bytes";
  } else if (status == 400) {
    // The record is decoded a second time only to recover the reason for the refusal. If decoding
    // succeeds, the route must have failed later, and the message says so.
    api::AnalyseRequest ignored;
    const util::Status decoded = api::Decode(req.body(), &ignored);
    a.problem = "bad_request: " +
                (decoded.ok() ? std::string("html text extraction failed") : decoded.message());
  } else {
    a.problem = "internal_error (status " + std::to_string(status) + ")";
  }
  return a;
}

// Parses a worker count: a decimal from 1 to 1024.
std::optional<unsigned> ParseWorkers(std::string_view text) {
  // Four digits at most keep n at 9999 or less, so the sum cannot overflow. "0008" gives 8,
  // "00008" is refused here, and "2000" is refused by the range check.
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n < 1 || n > 1024) return std::nullopt;
  return n;
}

}  // namespace

ParsedArgs ParseArgs(std::span<const std::string> args, std::ostream& err) {
  ParsedArgs out;
  // Returns a copy of out with the status set, so a caller can report and leave in one return
  // statement.
  auto fail = [&](const std::string& message) {
    err << "lexora-batch: " << message << "\n" << kUsage;
    out.exit_status = 2;
    return out;
  };
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Skips the marker itself, so that a file name after it may begin with a dash.
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;  // the file (or "-")
    // For "--workers=8" this leaves "workers=8", split below into the name "workers" and the value
    // "8". The split is at the first "=", so "-o=a=b" names the file "a=b".
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    std::string name(arg.substr(0, arg.find('=')));
    std::optional<std::string> value;
    if (arg.find('=') != std::string_view::npos) value = std::string(arg.substr(arg.find('=') + 1));
    if (name == "h" || name == "help") {
      err << kUsage;
      out.exit_status = 0;
      return out;
    }
    if (name == "no-progress") {
      if (value) return fail("option -no-progress takes no value");
      out.options.no_progress = true;
      continue;
    }
    if (name != "o" && name != "workers" && name != "names") {
      return fail("unknown option -" + name);
    }
    // The next argument is taken whatever it looks like: "-o -names" writes to a file called
    // "-names". An empty value after "=" counts as given and does not consume the next argument.
    if (!value) {
      if (i + 1 == args.size()) return fail("option -" + name + " needs a value");
      value = args[++i];
    }
    if (name == "o") {
      if (value->empty()) return fail("option -o needs a file name");
      out.options.output = *value;
    } else if (name == "names") {
      if (*value != "all" && *value != "schema") {
        return fail("invalid value \"" + *value + "\" for -names: not all or schema");
      }
      out.options.names = *value;
    } else {
      const std::optional<unsigned> n = ParseWorkers(*value);
      if (!n) return fail("invalid value \"" + *value + "\" for -workers: want 1 to 1024");
      out.options.workers = *n;
    }
  }
  if (i < args.size()) out.options.input = args[i++];
  // Options end at the first file argument, so "in.jsonl -o out" ends here with an error.
  if (i < args.size()) return fail("more than one input file");
  return out;
}

int Main(int argc, char** argv, const app::LoaderTable& loaders) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParsedArgs parsed = ParseArgs(args, std::cerr);
  if (parsed.exit_status) return *parsed.exit_status;
  const Options& opt = parsed.options;

  auto report = [](const std::string& message) {
    std::fprintf(stderr, "lexora-batch: %s\n", message.c_str());
  };

  // A closed reader of the output is a write error, not a silent death.
  ::signal(SIGPIPE, SIG_IGN);

  // The descriptors stay open until the process ends.
  int in = 0;
  if (opt.input != "-") {
    in = ::open(opt.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      report("cannot open " + opt.input + ": " + std::strerror(errno));
      return 1;
    }
  }
  std::uint64_t total_bytes = 0;  // known only for a regular file
  struct stat in_stat {};
  const bool in_regular = ::fstat(in, &in_stat) == 0 && S_ISREG(in_stat.st_mode);
  if (in_regular) {
    // A redirected input may already be partly read. With 1000 bytes and a position of 200 the
    // total is 800, which matches the reader's offsets, since they count from where it starts.
    const off_t at = ::lseek(in, 0, SEEK_CUR);
    if (at >= 0 && in_stat.st_size > at) {
      total_bytes = static_cast<std::uint64_t>(in_stat.st_size - at);
    }
  }

  // The output is truncated only once it is known not to be the input file,
  // whatever names (links, symbolic links, redirections) the two go by.
  int out = 1;
  if (opt.output != "-") {
    out = ::open(opt.output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (out < 0) {
      report("cannot open " + opt.output + ": " + std::strerror(errno));
      return 1;
    }
  }
  // Device and inode together identify a file. Only regular input is compared, so a terminal may
  // serve as both ends.
  if (struct stat st; in_regular && ::fstat(out, &st) == 0 && st.st_dev == in_stat.st_dev &&
                      st.st_ino == in_stat.st_ino) {
    const std::string what = opt.output == "-" ? std::string("standard output") : opt.output;
    const std::string from = opt.input == "-" ? std::string("standard input") : opt.input;
    report("the output " + what + " is the input file " + from + ": refused");
    return 2;
  }
  // Pipes and devices are left alone, and so is standard output, which lets a shell redirection
  // that appends keep its earlier content.
  if (struct stat st; out != 1 && ::fstat(out, &st) == 0 && S_ISREG(st.st_mode) &&
                      ::ftruncate(out, 0) != 0) {
    report("cannot truncate " + opt.output + ": " + std::strerror(errno));
    return 1;
  }

  // Two documents per core: the four parts of one analysis end at different
  // times, and a second document fills a core while the first waits for its
  // slowest part.
  const unsigned workers =
      opt.workers ? opt.workers : 2 * util::Cores();

  // The same stores, in the same order, as the service loads at start.
  auto resources = std::make_shared<miner::Resources>();
  if (const util::Status st = app::LoadResources(loaders, resources.get()); !st.ok()) {
    report("invalid data: " + st.message());
    return 1;
  }
  std::shared_ptr<miner::Miner> miner = miner::Miner::New(resources);
  miner->WithWorkers(workers);
  if (opt.names == "schema") miner->WithNames(nullptr);
  std::unique_ptr<http::Server> server;
  if (const util::Status st = http::Server::New(miner, resources, &server); !st.ok()) {
    report(st.message());
    return 1;
  }
  Progress progress(2, !opt.no_progress && ::isatty(2) == 1, total_bytes);
  LineReader reader(in, http::kMaxBodyBytes);
  std::string read_error, write_error;
  std::uint64_t lines = 0, refused = 0;
  std::string pending;  // output not yet written
  constexpr std::size_t kFlushBytes = 64u << 10;

  // On failure the errno text is saved at once, before another call can change it. With nothing
  // pending it succeeds without a system call.
  auto flush = [&] {
    if (pending.empty()) return true;
    if (!WriteAll(out, pending)) {
      write_error = std::strerror(errno);
      return false;
    }
    pending.clear();
    return true;
  };

  const auto start = std::chrono::steady_clock::now();
  PoolCalls<Line, Answer> calls;
  // Runs on worker threads, one at a time under the pool's lock, which protects the reader, lines
  // and read_error. Numbers are given here, in reading order.
  calls.source = [&]() -> std::optional<Line> {
    Line line;
    switch (reader.Next(&line.text, &line.too_long)) {
      case LineReader::Result::kLine:
        line.number = ++lines;
        line.offset = reader.offset();
        return line;
      // Ends the input just as kEnd does; the saved text is what later turns the exit status into
      // 1.
      case LineReader::Result::kError:
        read_error = reader.error();
        return std::nullopt;
      case LineReader::Result::kEnd:
        return std::nullopt;
    }
    return std::nullopt;
  };
  // All workers share one server, so ServeHTTP runs concurrently.
  calls.job = [&](Line& line) { return AnalyseLine(*server, line); };
  calls.sink = [&](Answer&& a) {
    pending += a.body;
    if (!a.problem.empty()) {
      ++refused;
      progress.Message("lexora-batch: line " + std::to_string(a.number) + ": " + a.problem);
    }
    // Answers arrive in order, so the line number is also the count of documents done.
    progress.Update(a.number, a.offset);
    // With 65000 bytes pending the run goes on without writing; at 65536 or more the buffer is
    // flushed, and a failed flush stops the pool.
    return pending.size() < kFlushBytes || flush();
  };
  // When the writer has to wait for a slow document, finished answers go out now and not only once
  // the buffer fills.
  calls.idle = flush;

  // A few lines per worker in flight: enough to keep every worker busy while
  // one slow document holds up the output, and a bound on memory.
  const bool written = RunOrdered<Line, Answer>(workers, std::size_t{4} * workers, calls) && flush();
  progress.Finish();
  // Closing can reveal a delayed write error. It is checked only after a successful run, so that
  // it cannot replace an earlier message.
  if (written && out != 1 && ::close(out) != 0) write_error = std::strerror(errno);

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int status = 0;
  if (!read_error.empty()) {
    report("read error on " + (opt.input == "-" ? std::string("standard input") : opt.input) +
           " after line " + std::to_string(lines) + ": " + read_error);
    status = 1;
  }
  if (!write_error.empty()) {
    report("write error on " + (opt.output == "-" ? std::string("standard output") : opt.output) +
           ": " + write_error);
    status = 1;
  }
  char summary[160];
  // The rate counts lines read, refused ones included: 2000 lines in 4 seconds give 500 docs/s.
  // The test on seconds avoids a division by zero.
  std::snprintf(summary, sizeof summary, "%llu lines, %llu refused, %.1f s, %.0f docs/s",
                static_cast<unsigned long long>(lines), static_cast<unsigned long long>(refused),
                seconds, seconds > 0 ? static_cast<double>(lines) / seconds : 0.0);
  report(summary);
  return status;
}

}  // namespace lexora::batch
