#include "api/records.h"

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

}  // namespace

Status DecodeObject(std::string_view body, std::span<const FieldTarget> fields) {
  std::string fixed;
  for (std::size_t i = 0, n; i < body.size(); i += n) {
    if ((n = Utf8SequenceLength(body.substr(i))) == 0) {
      fixed = ToValidUtf8(body);
      body = fixed;
      break;
    }
  }
  FieldSax sax(fields);
  const bool ok = Json::sax_parse(body.begin(), body.end(), &sax, Json::input_format_t::json,
                                  /*strict=*/false);
  if (!ok) return Status::Error(sax.error().empty() ? "invalid json" : sax.error());
  return Status::Ok();
}

Status Decode(std::string_view body, AnalyseRequest* out) {
  const FieldTarget fields[] = {
      {"requestId", &out->RequestID}, {"sourceURL", &out->SourceURL}, {"title", &out->Title},
      {"content", &out->Content},     {"isHTML", nullptr, &out->IsHTML},
      {"mentions", nullptr, &out->Mentions},
  };
  return DecodeObject(body, fields);
}

Status Decode(std::string_view body, CompareRequest* out) {
  const FieldTarget fields[] = {
      {"requestId", &out->RequestID},
      {"text1", &out->Text1},
      {"text2", &out->Text2},
      {"isHTML", nullptr, &out->IsHTML},
  };
  return DecodeObject(body, fields);
}

}  // namespace lexora::api
