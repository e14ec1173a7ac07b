// The compare route: two texts in, their similarity out.
#include "http/compare.h"

#include <utility>

#include "api/records.h"
#include "api/uuid.h"
#include "http/envelope.h"
#include "http/server.h"
#include "lang/detect.h"
#include "text/html_parser.h"

namespace lexora::http {

// The size check comes before front(), which needs a result to exist. `text` is assigned only on
// success, so a failed call leaves the caller's string as it was.
api::Status parseHTML(std::string_view html, std::string* text) {
  text::Parser parser;
  std::vector<text::ParseResult> results = parser.Parse(html);
  if (results.size() != 1) return api::Status::Error("parse data error");
  *text = std::move(results.front().text);
  return api::Status::Ok();
}

void Server::Compare(ResponseWriter& w, const Request& r) {
  api::CompareRequest request;
  if (!api::Decode(r.Body(), &request).ok()) {
    sendError(w, api::Generator::Next(), "bad_request");
    return;
  }
  // Set before the HTML step, so that a parse error already answers with the same id a success
  // would.
  if (request.RequestID.empty()) request.RequestID = api::Generator::Next();
  if (request.IsHTML) {
    // One buffer serves both texts: parseHTML assigns to it and does not append, so its moved-from
    // state after the first text does no harm.
    std::string text;
    if (!parseHTML(request.Text1, &text).ok()) {
      sendError(w, request.RequestID, "bad_request");
      return;
    }
    request.Text1 = std::move(text);
    if (!parseHTML(request.Text2, &text).ok()) {
      sendError(w, request.RequestID, "bad_request");
      return;
    }
    request.Text2 = std::move(text);
  }
  api::CompareResponseData data;
  data.Similarity = lang::Compare(request.Text1, request.Text2);
  sendData(w, request.RequestID, data);
}

}  // namespace lexora::http
