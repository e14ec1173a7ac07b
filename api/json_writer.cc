/*
 * Builds compact JSON text by appending to a string, checking UTF-8 on the way. Utf8SequenceLength
 * decides what counts as a valid sequence, and both ToValidUtf8 and AppendJsonString step through
 * their input by its result. The JsonWriter methods share two flags: need_comma_ says that a value
 * already stands in the open container, after_key_ that a key waits for its value. Value methods
 * call BeforeValue first, so the separator is out before their own text. No stack of open
 * containers is kept, so balanced nesting rests on the caller.
 */
#include "api/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace lexora::api {

std::size_t Utf8SequenceLength(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // C0 and C1 could only begin overlong two-byte forms, so lead bytes start at C2.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // Must come before s[1] is read: a lone E2 gives n = 3 with size 1 and ends here.
  if (s.size() < n) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return n;
}

std::string ToValidUtf8(std::string_view s) {
  std::string out;
  bool copying = false;  // set at the first invalid byte
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = Utf8SequenceLength(s.substr(i));
    if (n == 0) {
      if (!copying) {
        // The valid prefix is taken over in one go; until a bad byte turns up nothing is copied.
        out.assign(s.substr(0, i));
        copying = true;
      }
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a cut-off E2 80 yields two replacement characters.
      ++i;
      continue;
    }
    if (copying) out.append(s.substr(i, n));
    i += n;
  }
  return copying ? out : std::string(s);
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes that can be copied as they stand: printable ASCII except " \ < > &.
constexpr bool kPlain[128] = {
#define R(c) ((c) >= 0x20 && (c) != '"' && (c) != '\\' && (c) != '<' && (c) != '>' && (c) != '&')
#define R8(b) R(b), R(b + 1), R(b + 2), R(b + 3), R(b + 4), R(b + 5), R(b + 6), R(b + 7)
    R8(0),  R8(8),  R8(16), R8(24), R8(32),  R8(40),  R8(48),  R8(56),
    R8(64), R8(72), R8(80), R8(88), R8(96), R8(104), R8(112), R8(120),
#undef R8
#undef R
};

}  // namespace

void AppendJsonString(std::string* out, std::string_view s) {
  out->push_back('"');
  std::size_t i = 0;
  std::size_t run = 0;  // start of the pending run of bytes copied as they stand
  // Each branch that writes an escape calls this first and then moves run past the input it
  // replaced; otherwise bytes would be lost or written twice.
  auto flush = [&](std::size_t end) {
    if (end > run) out->append(s.data() + run, end - run);
  };
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (kPlain[c]) {
        ++i;
        continue;
      }
      flush(i);
      switch (c) {
        case '"': out->append("\\\""); break;
        case '\\': out->append("\\\\"); break;
        case '\b': out->append("\\b"); break;
        case '\f': out->append("\\f"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        default: {
          const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
          out->append(esc, 6);
        }
      }
      run = ++i;
      continue;
    }
    const std::size_t n = Utf8SequenceLength(s.substr(i));
    if (n == 0) {
      flush(i);
      out->append("\\ufffd");
      run = ++i;
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      flush(i);
      out->append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      i += n;
      run = i;
      continue;
    }
    i += n;
  }
  flush(i);
  out->push_back('"');
}

bool AppendJsonDouble(std::string* out, double v) {
  if (!std::isfinite(v)) return false;
  char buf[64];
  const double a = std::fabs(v);
  // Zero needs its own test because it lies below 1e-6. Negative zero passes it too and is written
  // as -0.
  const bool plain = a == 0 || (a >= 1e-6 && a < 1e21);
  // With no precision given, to_chars writes the shortest digits that read back. Fixed notation
  // stops below 1e21, so 64 bytes hold either form.
  const auto r = std::to_chars(buf, buf + sizeof buf, v,
                               plain ? std::chars_format::fixed : std::chars_format::scientific);
  std::size_t n = static_cast<std::size_t>(r.ptr - buf);
  // to_chars writes at least two exponent digits. For 1e-07 n is 5, and the 7 moves over the 0.
  // Positive exponents start at 21 here and have no leading zero.
  if (!plain && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    // 1e-07 becomes 1e-7.
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out->append(buf, n);
  return true;
}

// After a key, Key has already written any comma, so only the flag is cleared.
void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
  } else if (need_comma_) {
    out_->push_back(',');
  }
  need_comma_ = true;
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_->push_back('{');
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  out_->push_back('}');
  // The flag now speaks for the parent: after an empty inner object it would still be false, and
  // the next sibling would get no comma.
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_->push_back('[');
  need_comma_ = false;
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  out_->push_back(']');
  need_comma_ = true;
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  // need_comma_ may stay true past this point; BeforeValue tests after_key_ first, so no comma
  // follows the colon.
  if (need_comma_) out_->push_back(',');
  AppendJsonString(out_, key);
  out_->push_back(':');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view s) {
  BeforeValue();
  AppendJsonString(out_, s);
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t v) {
  BeforeValue();
  // Both extremes fit: INT64_MIN takes 20 characters with its sign, and UINT64_MAX in Uint takes
  // 20 digits.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_->append(buf, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::Uint(std::uint64_t v) {
  BeforeValue();
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_->append(buf, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::Double(double v) {
  BeforeValue();
  if (!AppendJsonDouble(out_, v)) {
    ok_ = false;
    out_->push_back('0');  // keeps the text well-formed; the document is not to be sent
  }
  return *this;
}

JsonWriter& JsonWriter::Bool(bool v) {
  BeforeValue();
  out_->append(v ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_->append("null");
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  // Empty input would leave a key or comma with no value behind it.
  out_->append(json);
  return *this;
}

}  // namespace lexora::api
