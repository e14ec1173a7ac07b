#ifndef LEXORA_API_RECORDS_H_
#define LEXORA_API_RECORDS_H_

// The wire records of the API and their JSON forms. Keys are written in the
// order of the fields below; see each Write for what is omitted when empty.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/json_writer.h"
#include "util/status.h"

namespace lexora::api {

struct Error {
  std::string Code;     // "code": a code of the error table
  std::string Message;  // "message"
};

// Writes one value of the envelope's "data" (or "meta"). Empty means absent.
using ValueWriter = std::function<void(JsonWriter&)>;

// The envelope of every JSON answer.
struct Response {
  bool Success = false;          // "success": always written
  std::string_view Version;      // "version": always written
  std::string_view RequestID;    // "requestId": omitted when empty
  std::optional<api::Error> Error{}; // "error": omitted when absent
  ValueWriter Data{};            // "data": omitted when absent
  ValueWriter Meta{};            // "meta": omitted when absent; no route fills it
};

struct AnalyseRequest {
  std::string RequestID;  // "requestId"
  std::string SourceURL;  // "sourceURL"
  std::string Title;      // "title"
  std::string Content;    // "content"
  bool IsHTML = false;    // "isHTML"
  bool Mentions = false;  // "mentions": also answer where each name stands
};

struct CompareRequest {
  std::string RequestID;  // "requestId"
  std::string Text1;      // "text1"
  std::string Text2;      // "text2"
  bool IsHTML = false;    // "isHTML"
};

// Also the value type of the gazetteer.
struct Coords {
  double Latitude = 0;   // "lat"
  double Longitude = 0;  // "long"
};

struct Point {
  std::string Name;              // "name"
  std::optional<api::Coords> Coords;  // "coords": omitted when absent
};

struct Category {
  std::string Name;  // "name"
  double Weight = 0;  // "weight"
};

// One name where it stands in a field as sent: offsets in Unicode code
// points, end exclusive.
struct MentionRecord {
  std::string_view Type;  // "type": "person", "org", "country" or "place"
  std::string Name;       // "name": as in the list of its type
  std::string Text;       // "text": the field's characters from start to end
  std::string_view Field; // "field": "title" or "content"
  std::int64_t Start = 0; // "start"
  std::int64_t End = 0;   // "end"
};

struct ReadingTime {
  std::int64_t Hours = 0;    // "hours"
  std::int64_t Minutes = 0;  // "minutes"
};

// No key but "mentions" is omitted; an absent list (nullopt) is written as
// null, an empty one as []. "mentions" is written only when asked for.
struct AnalyseResponseData {
  std::int64_t Tokens = 0;                                // "tokens"
  api::ReadingTime ReadingTime;                           // "readingTime"
  bool Slang = false;                                     // "slang"
  double Sign = 0;                                        // "sign"
  std::string Language;                                   // "language"
  std::optional<std::vector<Category>> Categories;        // "categories"
  std::optional<std::vector<std::string>> Keywords;       // "keywords"
  std::optional<std::vector<std::string>> People;         // "people"
  std::optional<std::vector<std::string>> Org;            // "brand"
  std::optional<std::vector<std::string>> Countries;      // "countries"
  std::optional<std::vector<Point>> Geo;                  // "geo"
  std::optional<std::vector<MentionRecord>> Mentions;     // "mentions"
};

struct CompareResponseData {
  double Similarity = 0;  // "similarity"
};

void WriteJson(JsonWriter& w, const Error& v);
void WriteJson(JsonWriter& w, const Response& v);
void WriteJson(JsonWriter& w, const Coords& v);
void WriteJson(JsonWriter& w, const Point& v);
void WriteJson(JsonWriter& w, const Category& v);
void WriteJson(JsonWriter& w, const MentionRecord& v);
void WriteJson(JsonWriter& w, const AnalyseResponseData& v);
void WriteJson(JsonWriter& w, const CompareResponseData& v);

// Reading request bodies. The body is read as one JSON value and anything
// after it is ignored. Keys match the record's keys without regard to case;
// unknown keys are ignored; a missing key or a null value leaves the field as
// it was. Malformed JSON, an empty body, a field of the wrong JSON type, or a
// body that is an array, string, number or boolean fail ("invalid json" or
// "invalid type for field %s"); the body null succeeds and sets nothing.
// Bytes that are not valid UTF-8 read as U+FFFD, and so does an escaped
// surrogate without its partner ("\ud800"); a number out of range (1e999999)
// is valid JSON too: skipped in an ignored key, the wrong type in a known one.
util::Status Decode(std::string_view body, AnalyseRequest* out);
util::Status Decode(std::string_view body, CompareRequest* out);

// The building block of Decode: one target per key, exactly one of `text`
// and `flag` set.
struct FieldTarget {
  std::string_view key;
  std::string* text = nullptr;
  bool* flag = nullptr;
};
util::Status DecodeObject(std::string_view body, std::span<const FieldTarget> fields);

// True when the document key `key` equals the ASCII key `want` without regard
// to case (also folding U+017F to s and U+212A to k, as Unicode case folding does).
bool KeyEqualFold(std::string_view key, std::string_view want);

}  // namespace lexora::api

#endif  // LEXORA_API_RECORDS_H_
