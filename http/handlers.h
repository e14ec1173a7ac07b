#ifndef LEXORA_HTTP_HANDLERS_H_
#define LEXORA_HTTP_HANDLERS_H_

// The route handlers. Each writes the whole answer in the envelope; what a
// handler needs beyond the request is passed to it.

#include <string>
#include <string_view>

#include "geo/gazetteer.h"
#include "http/request.h"
#include "miner/miner.h"
#include "util/status.h"

namespace lexora::text {
class SourceMap;
}  // namespace lexora::text

namespace lexora::http {

// ping and healthz: {"success":true}; the body is not read.
void CallPing(ResponseWriter& w, const Request& r);

// A file compiled into the program, with its content type.
void ServeFile(ResponseWriter& w, std::string_view content_type, std::string_view bytes);

// The envelope with the version and a fresh request id, no data.
void Version(ResponseWriter& w, const Request& r);

// A document in, its analysis out, places with their coordinates where the
// gazetteer has them.
void CallAnalyse(const miner::Miner& miner, const geo::Store& gazetteer, ResponseWriter& w,
                 const Request& r);

// Two texts in, their similarity out.
void Compare(ResponseWriter& w, const Request& r);

// The text of one HTML string (block ends as line breaks, markup and skipped
// elements dropped). Fails with "parse data error" when the extraction does
// not give exactly one result. With `source`, also where the text stands in
// the HTML.
util::Status parseHTML(std::string_view html, std::string* text, text::SourceMap* source = nullptr);

}  // namespace lexora::http

#endif  // LEXORA_HTTP_HANDLERS_H_
