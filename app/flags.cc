/*
 * Reads command-line options into an Options value and prints the usage text. The kFlags table
 * drives both: ParseCommandLine looks each name up with Find and converts the value by the type of
 * the entry's target, while Usage lists the same entries with their defaults. Parsing stops at the
 * first argument that is not an option, and what remains goes to rest. An error writes its message
 * and the usage to err and sets exit status 2.
 */
#include "app/flags.h"

#include <algorithm>
#include <limits>
#include <variant>

namespace lexora::app {

namespace {

// One registered option; `target` points into an Options.
struct Flag {
  std::string_view name;
  std::string_view help;
  // A pointer to member names a field without an object, so one entry serves both to read a
  // default in Usage and to store a parsed value. The alternative it holds decides how the option
  // is parsed.
  std::variant<bool Options::*, std::string Options::*, std::int64_t Options::*> target;
};

// Registered in this order; the usage listing sorts them by name.
constexpr Flag kFlags[] = {
    {"d", "run as daemon", &Options::d},
    {"host", "listen host", &Options::host},
    {"port", "listen port", &Options::port},
    {"ssl-key", "ssl private key", &Options::ssl_key},
    {"ssl-cert", "ssl cert", &Options::ssl_cert},
    {"log-dir", "log directory", &Options::log_dir},
    {"log-level", "log level: trace, debug, info, warn, error", &Options::log_level},
    {"log-rotate", "log rotate interval: min, hour, day, month, year", &Options::log_rotate},
    {"disable-stderr-log", "disable log to stderr", &Options::disable_stderr_log},
    {"version", "show command version", &Options::version},
    {"names", "name lists: schema (the keyword schema's) or all (with the tagger's names)",
     &Options::names},
};

const Flag* Find(std::string_view name) {
  for (const Flag& f : kFlags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::optional<bool> ParseBool(std::string_view s) {
  // Only these exact spellings count: "tRUE" or "yes" is a parse error.
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any base in use, so the d >= base test in ParseInt rejects the character.
  return 99;
}

// A signed 64-bit integer written as in source code: decimal, 0x hex, 0o or
// leading-0 octal, 0b binary, with "_" allowed between digits. On failure the
// error text is "parse error" or "value out of range".
std::optional<std::int64_t> ParseInt(std::string_view s, std::string* error) {
  *error = "parse error";
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  int base = 10;
  bool prefixed = false;
  if (body.size() >= 2 && body[0] == '0') {
    // Setting bit 0x20 folds X, O and B to lower case.
    const char p = static_cast<char>(body[1] | 0x20);
    if (p == 'x' || p == 'o' || p == 'b') {
      base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
      body.remove_prefix(2);
      prefixed = true;
    } else {
      // "010" is therefore 8, and "09" fails because 9 is not an octal digit. A lone "0" is too
      // short for this branch and stays decimal.
      base = 8;
      body.remove_prefix(1);
      prefixed = true;  // the leading 0 counts as a digit
    }
  }
  // "_" must stand between digits (the base prefix counts as one).
  bool last_digit = prefixed;
  bool any = false;
  std::uint64_t v = 0;
  bool overflow = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '_') {
      // Refuses "_1" and "1__2", while "0x_1F" passes because the prefix set last_digit.
      if (!last_digit) return std::nullopt;
      last_digit = false;
      continue;
    }
    const int d = DigitValue(c);
    if (d >= base) return std::nullopt;
    last_digit = true;
    any = true;
    // Tests before multiplying, since unsigned arithmetic would wrap unnoticed. The loop goes on
    // after an overflow, so a bad character further along is still reported as a parse error
    // rather than as out of range.
    if (v > (std::numeric_limits<std::uint64_t>::max() - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) {
      overflow = true;
    } else {
      v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
  }
  if (!last_digit || (!any && base != 8)) return std::nullopt;
  // The negative side reaches one further: 2^63 is accepted with a minus sign but not without.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (overflow || v > limit) {
    *error = "value out of range";
    return std::nullopt;
  }
  // Negating while unsigned avoids signed overflow for -2^63, whose magnitude has no positive
  // int64 form.
  return negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        // Bytes from 0x80 up are passed through, so UTF-8 text stays readable; a 0x7F comes out as
        // \x7f.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\x";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string Usage(std::string_view program) {
  std::vector<const Flag*> sorted;
  for (const Flag& f : kFlags) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  // Defaults are read from a fresh Options, so the listing follows its initial values. Empty
  // strings, zero and false are shown without a default.
  const Options defaults;
  std::string out = "Usage of " + std::string(program) + ":\n";
  for (const Flag* f : sorted) {
    std::string line = "  -" + std::string(f->name);
    std::string def;
    if (auto* s = std::get_if<std::string Options::*>(&f->target)) {
      line += " string";
      if (!(defaults.*(*s)).empty()) def = " (default " + Quote(defaults.*(*s)) + ")";
    } else if (auto* i = std::get_if<std::int64_t Options::*>(&f->target)) {
      line += " int";
      if (defaults.*(*i) != 0) def = " (default " + std::to_string(defaults.*(*i)) + ")";
    } else if (auto* b = std::get_if<bool Options::*>(&f->target)) {
      if (defaults.*(*b)) def = " (default true)";
    }
    // A one-letter boolean fits on the first line; the others go below.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    out += line + std::string(f->help) + def + "\n";
  }
  return out;
}

ParseResult ParseCommandLine(std::span<const std::string> args, std::string_view program,
                             std::ostream& err) {
  ParseResult r;
  // Returns a copy of r, which still holds the options stored before the error; callers have to
  // look at exit_status first.
  auto fail = [&](const std::string& message) {
    err << message << "\n" << Usage(program);
    r.exit_status = 2;
    return r;
  };
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    // A lone "-" counts as an ordinary argument and ends the options.
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options
        ++i;
        break;
      }
    }
    std::string name = arg.substr(dashes);
    // Catches "---x" and "-=x".
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
    ++i;
    std::optional<std::string> value;
    // Splits at the first "=", so "-host=a=b" gives the value "a=b", and "-host=" gives an empty
    // value rather than a missing one.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const Flag* f = Find(name);
    if (!f) {
      // Reached only when the table has no such name, so a registered "h" or "help" would take
      // precedence.
      if (name == "help" || name == "h") {
        err << Usage(program);
        r.exit_status = 0;
        return r;
      }
      return fail("flag provided but not defined: -" + name);
    }
    if (auto* b = std::get_if<bool Options::*>(&f->target)) {
      // A boolean never takes the next argument: in "-d false" the option is set to true, and
      // "false" ends the parsing and lands in rest.
      if (!value) {
        r.options.*(*b) = true;
        continue;
      }
      const auto v = ParseBool(*value);
      if (!v) return fail("invalid value " + Quote(*value) + " for flag -" + name + ": parse error");
      r.options.*(*b) = *v;
      continue;
    }
    if (!value) {
      if (i >= args.size()) return fail("flag needs an argument: -" + name);
      // The next argument is taken whatever it looks like: "-host -d" sets the host to "-d". A
      // repeated option keeps its last value.
      value = args[i++];
    }
    if (auto* s = std::get_if<std::string Options::*>(&f->target)) {
      r.options.*(*s) = *value;
    } else if (auto* n = std::get_if<std::int64_t Options::*>(&f->target)) {
      std::string error;
      const auto v = ParseInt(*value, &error);
      if (!v) return fail("invalid value " + Quote(*value) + " for flag -" + name + ": " + error);
      r.options.*(*n) = *v;
    }
  }
  // Checked once after the loop, so only the final value matters, and the default has to pass as
  // well.
  if (r.options.names != "all" && r.options.names != "schema") {
    return fail("invalid value " + Quote(r.options.names) + " for flag -names: not all or schema");
  }
  r.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return r;
}

}  // namespace lexora::app
