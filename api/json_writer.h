#ifndef LEXORA_API_JSON_WRITER_H_
#define LEXORA_API_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace lexora::api {

// Writes one compact JSON document into a string.
//
//   JsonWriter w;
//   w.BeginObject().Key("success").Bool(true).Key("n").Int(3).EndObject();
//   if (w.ok()) Send(w.str());
//
// Commas and colons are placed by the writer; the caller is trusted to nest
// Begin/End and Key/value correctly (nothing is checked). Strings follow our
// wire escaping rules (see AppendJsonString). A value that has no JSON form (a
// non-finite double) marks the writer failed: ok() turns false and stays so,
// and the document must not be sent. Not thread-safe; one writer per document.
class JsonWriter {
 public:
  JsonWriter() = default;
  explicit JsonWriter(std::string* out) : out_(out) {}  // appends to *out
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view s);
  JsonWriter& Int(std::int64_t v);
  JsonWriter& Uint(std::uint64_t v);
  JsonWriter& Double(double v);
  JsonWriter& Bool(bool v);
  JsonWriter& Null();
  // Appends already serialised JSON as one value (no check).
  JsonWriter& Raw(std::string_view json);

  bool ok() const { return ok_; }
  const std::string& str() const { return *out_; }
  std::string Take() { return std::move(*out_); }

 private:
  void BeforeValue();

  std::string own_;
  std::string* out_ = &own_;
  bool need_comma_ = false;
  bool after_key_ = false;
  bool ok_ = true;
};

// Appends `s` as a quoted JSON string: " and \ escaped with a backslash;
// \b \f \n \r \t for those controls and \u00XX for the other ones below 0x20;
// <, > and & as \u003c \u003e \u0026; U+2028 and U+2029 as \u2028 \u2029;
// every byte that does not start a valid UTF-8 sequence becomes \ufffd.
void AppendJsonString(std::string* out, std::string_view s);

// Appends the shortest decimal that reads back to `v`: plain notation when
// |v| is 0 or in [1e-6, 1e21), exponent notation otherwise with no leading
// zeros in the exponent (1e-7, 1e+21); whole values have no fraction.
// Returns false (and appends nothing) for NaN and infinities.
bool AppendJsonDouble(std::string* out, double v);

// Replaces every byte that does not start a valid UTF-8 sequence with U+FFFD
// (EF BF BD); returns `s` unchanged when it is valid.
std::string ToValidUtf8(std::string_view s);

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when the first
// byte does not start one (truncated, overlong, surrogate, above U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view s);

}  // namespace lexora::api

#endif  // LEXORA_API_JSON_WRITER_H_
