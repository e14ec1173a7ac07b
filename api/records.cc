#include "api/records.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace lexora::api {

void WriteJson(JsonWriter& w, const Error& v) {
  w.BeginObject().Key("code").String(v.Code).Key("message").String(v.Message).EndObject();
}

void WriteJson(JsonWriter& w, const Response& v) {
  w.BeginObject().Key("success").Bool(v.Success).Key("version").String(v.Version);
  if (!v.RequestID.empty()) w.Key("requestId").String(v.RequestID);
  if (v.Error) {
    w.Key("error");
    WriteJson(w, *v.Error);
  }
  if (v.Data) {
    w.Key("data");
    v.Data(w);
  }
  if (v.Meta) {
    w.Key("meta");
    v.Meta(w);
  }
  w.EndObject();
}

void WriteJson(JsonWriter& w, const Coords& v) {
  w.BeginObject().Key("lat").Double(v.Latitude).Key("long").Double(v.Longitude).EndObject();
}

void WriteJson(JsonWriter& w, const Point& v) {
  w.BeginObject().Key("name").String(v.Name);
  if (v.Coords) {
    w.Key("coords");
    WriteJson(w, *v.Coords);
  }
  w.EndObject();
}

void WriteJson(JsonWriter& w, const MentionRecord& v) {
  w.BeginObject().Key("type").String(v.Type).Key("name").String(v.Name).Key("text").String(v.Text);
  w.Key("field").String(v.Field).Key("start").Int(v.Start).Key("end").Int(v.End).EndObject();
}

void WriteJson(JsonWriter& w, const Category& v) {
  w.BeginObject().Key("name").String(v.Name).Key("weight").Double(v.Weight).EndObject();
}

namespace {

template <class T>
void WriteList(JsonWriter& w, const std::optional<std::vector<T>>& list) {
  if (!list) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const T& item : *list) {
    if constexpr (std::is_same_v<T, std::string>) {
      w.String(item);
    } else {
      WriteJson(w, item);
    }
  }
  w.EndArray();
}

}  // namespace

void WriteJson(JsonWriter& w, const AnalyseResponseData& v) {
  w.BeginObject().Key("tokens").Int(v.Tokens);
  w.Key("readingTime")
      .BeginObject()
      .Key("hours")
      .Int(v.ReadingTime.Hours)
      .Key("minutes")
      .Int(v.ReadingTime.Minutes)
      .EndObject();
  w.Key("slang").Bool(v.Slang).Key("sign").Double(v.Sign).Key("language").String(v.Language);
  w.Key("categories");
  WriteList(w, v.Categories);
  w.Key("keywords");
  WriteList(w, v.Keywords);
  w.Key("people");
  WriteList(w, v.People);
  w.Key("brand");
  WriteList(w, v.Org);
  w.Key("countries");
  WriteList(w, v.Countries);
  w.Key("geo");
  WriteList(w, v.Geo);
  if (v.Mentions) {
    w.Key("mentions");
    WriteList(w, v.Mentions);
  }
  w.EndObject();
}

void WriteJson(JsonWriter& w, const CompareResponseData& v) {
  w.BeginObject().Key("similarity").Double(v.Similarity).EndObject();
}

bool KeyEqualFold(std::string_view key, std::string_view want) {
  std::size_t i = 0, j = 0;
  while (i < key.size() && j < want.size()) {
    auto c = static_cast<unsigned char>(key[i]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
      ++i;
    } else if (key.substr(i, 2) == "\xC5\xBF") {  // U+017F, long s
      c = 's';
      i += 2;
    } else if (key.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A, Kelvin sign
      c = 'k';
      i += 3;
    } else {
      return false;
    }
    auto d = static_cast<unsigned char>(want[j++]);
    if (d >= 'A' && d <= 'Z') d = static_cast<unsigned char>(d + 32);
    if (c != d) return false;
  }
  return i == key.size() && j == want.size();
}

namespace {

using Json = nlohmann::json;

// Fills the targets while the parser walks the document; returning false
// stops the parse. Values below the top object are skipped.
class FieldSax {
 public:
  explicit FieldSax(std::span<const FieldTarget> fields) : fields_(fields) {}

  bool null() { return Scalar(Kind::kNull); }
  bool boolean(bool v) {
    if (!Scalar(Kind::kBool)) return false;
    if (current_ && current_->flag) *current_->flag = v;
    return true;
  }
  bool number_integer(Json::number_integer_t) { return Scalar(Kind::kOther); }
  bool number_unsigned(Json::number_unsigned_t) { return Scalar(Kind::kOther); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return Scalar(Kind::kOther); }
  bool string(Json::string_t& v) {
    if (!Scalar(Kind::kString)) return false;
    if (current_ && current_->text) *current_->text = std::move(v);
    return true;
  }
  bool binary(Json::binary_t&) { return Scalar(Kind::kOther); }

  bool start_object(std::size_t) {
    if (depth_ > 0 && !Container()) return false;
    return Enter();
  }
  bool key(Json::string_t& k) {
    if (depth_ == 1) {
      current_ = nullptr;
      for (const FieldTarget& f : fields_) {
        if (KeyEqualFold(k, f.key)) current_ = &f;
      }
    }
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) return Fail("invalid json body");
    if (!Container()) return false;
    return Enter();
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return Fail("invalid json");
  }

  const std::string& error() const { return error_; }

 private:
  enum class Kind { kNull, kBool, kString, kOther };

  // A scalar: at the top only null is accepted; in the top object it must
  // match the type of its field (null always does).
  bool Scalar(Kind kind) {
    if (depth_ == 0) return kind == Kind::kNull || Fail("invalid json body");
    if (depth_ > 1 || !current_ || kind == Kind::kNull) return true;
    if ((kind == Kind::kString && current_->text) || (kind == Kind::kBool && current_->flag)) {
      return true;
    }
    return Fail("invalid type for field " + std::string(current_->key));
  }
  // An object or array as a value: only under unknown keys or deeper.
  bool Container() {
    if (depth_ == 1 && current_) return Fail("invalid type for field " + std::string(current_->key));
    return true;
  }
  bool Enter() {
    // Deep nesting is refused rather than followed.
    if (++depth_ > 10000) return Fail("invalid json");
    return true;
  }
  bool Fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  std::span<const FieldTarget> fields_;
  const FieldTarget* current_ = nullptr;
  int depth_ = 0;
  std::string error_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the escape \uXXXX at the start of `s`, or -1.
long UnitEscape(std::string_view s) {
  if (s.size() < 6 || s[0] != '\\' || s[1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = 2; i < 6; ++i) {
    const int d = HexDigit(s[i]);
    if (d < 0) return -1;
    unit = unit * 16 + d;
  }
  return unit;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the JSON number at the start of `s` (-?(0|[1-9][0-9]*)(.[0-9]+)?
// ([eE][+-]?[0-9]+)?, longest match), 0 when none starts there.
std::size_t NumberLength(std::string_view s) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return 0;
  }
  if (i + 1 < s.size() && s[i] == '.' && IsDigit(s[i + 1])) {
    ++i;
    digits();
  }
  if (i + 1 < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    const std::size_t at = i;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) i = at;
  }
  return i;
}

// True when the number has no finite double value (1e999999, or 400
// digits), which the parser refuses although the grammar allows it.
bool OutOfRange(std::string_view number) {
  if (number.size() < 16 && number.find_first_of("eE") == std::string_view::npos) return false;
  double ignored;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), ignored);
  return ec != std::errc() || end != number.data() + number.size();
}

// The body as the parser gets it. Where valid JSON grammar would be refused
// by the parser, the body is made readable: bytes that are not valid UTF-8
// become U+FFFD, an escaped surrogate without its partner becomes \ufffd,
// and a number out of range becomes 0 (no field of a request is a number, so
// such a number is either skipped or still the wrong type). Each change keeps
// the body's length and its grammar, so malformed JSON stays malformed.
std::string_view Readable(std::string_view body, std::string& copy) {
  bool owned = false;  // body is `copy`
  // Overwrites `length` bytes at `at` with `with`, padded with spaces.
  auto patch = [&](std::size_t at, std::size_t length, std::string_view with) {
    if (!owned) {
      copy.assign(body);
      body = copy;
      owned = true;
    }
    copy.replace(at, with.size(), with);
    for (std::size_t k = at + with.size(); k < at + length; ++k) copy[k] = ' ';
  };
  bool in_string = false;
  for (std::size_t i = 0; i < body.size();) {
    const char c = body[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      if (const std::size_t n = Utf8SequenceLength(body.substr(i)); n > 0) {
        i += n;
      } else {
        // Rare: the whole body is made valid once and read again.
        copy = ToValidUtf8(body);
        body = copy;
        owned = true;
        in_string = false;
        i = 0;
      }
    } else if (in_string) {
      if (c == '"') {
        in_string = false;
        ++i;
      } else if (c != '\\') {
        ++i;
      } else if (const long unit = UnitEscape(body.substr(i)); unit < 0xD800 || unit > 0xDFFF) {
        i += unit < 0 ? 2 : 6;
      } else if (const long next = UnitEscape(body.substr(i + 6));
                 unit < 0xDC00 && next >= 0xDC00 && next <= 0xDFFF) {
        i += 12;  // a pair
      } else {
        patch(i, 6, "\\ufffd");
        i += 6;
      }
    } else if (c == '"') {
      in_string = true;
      ++i;
    } else if (c == '-' || IsDigit(c)) {
      const std::size_t n = NumberLength(body.substr(i));
      if (n > 0 && OutOfRange(body.substr(i, n))) patch(i, n, "0");
      i += n > 0 ? n : 1;
    } else {
      ++i;
    }
  }
  return body;
}

}  // namespace

util::Status DecodeObject(std::string_view body, std::span<const FieldTarget> fields) {
  std::string copy;
  body = Readable(body, copy);
  FieldSax sax(fields);
  const bool ok = Json::sax_parse(body.begin(), body.end(), &sax, Json::input_format_t::json,
                                  /*strict=*/false);
  if (!ok) return util::Status::Error(sax.error().empty() ? "invalid json" : sax.error());
  return util::Status::Ok();
}

util::Status Decode(std::string_view body, AnalyseRequest* out) {
  const FieldTarget fields[] = {
      {"requestId", &out->RequestID}, {"sourceURL", &out->SourceURL}, {"title", &out->Title},
      {"content", &out->Content},     {"isHTML", nullptr, &out->IsHTML},
      {"mentions", nullptr, &out->Mentions},
  };
  return DecodeObject(body, fields);
}

util::Status Decode(std::string_view body, CompareRequest* out) {
  const FieldTarget fields[] = {
      {"requestId", &out->RequestID},
      {"text1", &out->Text1},
      {"text2", &out->Text2},
      {"isHTML", nullptr, &out->IsHTML},
  };
  return DecodeObject(body, fields);
}

}  // namespace lexora::api
