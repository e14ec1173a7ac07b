// Fuzz target of the JSON request reader: every input is decoded as both
// request records (analyse and compare). Checks:
//  - no crash, no leak, no undefined behaviour, at any nesting or size;
//  - a decoded string is well-formed UTF-8 (bad bytes read as U+FFFD);
//  - a decoded record, written back as JSON and decoded again, is the same;
//  - the two records agree on what they share: when one decodes and the other
//    does not, the other failed on the type of a key of its own, and when both
//    decode they read the same requestId and isHTML.
// Build and run: bash scripts/fuzz.sh json [seconds].

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "api/json_writer.h"
#include "api/records.h"
#include "text/utf8.h"

namespace {

using lexora::api::AnalyseRequest;
using lexora::api::CompareRequest;
using lexora::api::Decode;
using lexora::api::JsonWriter;
using lexora::text::IsValidUtf8;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

std::string Encode(const AnalyseRequest& r) {
  JsonWriter w;
  w.BeginObject()
      .Key("requestId")
      .String(r.RequestID)
      .Key("sourceURL")
      .String(r.SourceURL)
      .Key("title")
      .String(r.Title)
      .Key("content")
      .String(r.Content)
      .Key("isHTML")
      .Bool(r.IsHTML)
      .EndObject();
  return w.Take();
}

std::string Encode(const CompareRequest& r) {
  JsonWriter w;
  w.BeginObject()
      .Key("requestId")
      .String(r.RequestID)
      .Key("text1")
      .String(r.Text1)
      .Key("text2")
      .String(r.Text2)
      .Key("isHTML")
      .Bool(r.IsHTML)
      .EndObject();
  return w.Take();
}

bool Same(const AnalyseRequest& a, const AnalyseRequest& b) {
  return a.RequestID == b.RequestID && a.SourceURL == b.SourceURL && a.Title == b.Title &&
         a.Content == b.Content && a.IsHTML == b.IsHTML;
}

bool Same(const CompareRequest& a, const CompareRequest& b) {
  return a.RequestID == b.RequestID && a.Text1 == b.Text1 && a.Text2 == b.Text2 &&
         a.IsHTML == b.IsHTML;
}

bool OneOf(const std::string& s, std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) {
    if (s == t) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  AnalyseRequest analyse;
  const auto analyseStatus = Decode(body, &analyse);
  if (analyseStatus.ok()) {
    Check(IsValidUtf8(analyse.RequestID) && IsValidUtf8(analyse.SourceURL) &&
              IsValidUtf8(analyse.Title) && IsValidUtf8(analyse.Content),
          "analyse: a field is not valid UTF-8");
    AnalyseRequest again;
    Check(Decode(Encode(analyse), &again).ok() && Same(analyse, again),
          "analyse: written and read again, the record changed");
  } else {
    Check(!analyseStatus.message().empty(), "analyse: failure without a reason");
  }

  CompareRequest compare;
  const auto compareStatus = Decode(body, &compare);
  if (compareStatus.ok()) {
    Check(
        IsValidUtf8(compare.RequestID) && IsValidUtf8(compare.Text1) && IsValidUtf8(compare.Text2),
        "compare: a field is not valid UTF-8");
    CompareRequest again;
    Check(Decode(Encode(compare), &again).ok() && Same(compare, again),
          "compare: written and read again, the record changed");
  } else {
    Check(!compareStatus.message().empty(), "compare: failure without a reason");
  }

  if (analyseStatus.ok() && compareStatus.ok()) {
    Check(analyse.RequestID == compare.RequestID && analyse.IsHTML == compare.IsHTML,
          "the records read the shared keys differently");
  } else if (analyseStatus.ok()) {
    Check(OneOf(compareStatus.message(),
                {"invalid type for field text1", "invalid type for field text2"}),
          "compare failed where analyse did not, on no key of its own");
  } else if (compareStatus.ok()) {
    Check(OneOf(analyseStatus.message(),
                {"invalid type for field sourceURL", "invalid type for field title",
                 "invalid type for field content"}),
          "analyse failed where compare did not, on no key of its own");
  }
  return 0;
}
