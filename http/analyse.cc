// The analyse route: a document in, its full analysis out.
#include <utility>

#include "api/records.h"
#include "api/uuid.h"
#include "geo/gazetteer.h"
#include "http/compare.h"
#include "http/envelope.h"
#include "http/server.h"
#include "miner/miner.h"

namespace lexora::http {

namespace {

// Takes the miner's output apart: strings and lists are moved, not copied, so the caller must not
// read `out` afterwards.
api::AnalyseResponseData ToResponse(miner::Output&& out) {
  api::AnalyseResponseData data;
  data.Tokens = out.Tokens;
  // The time is in minutes: 135 becomes 2 hours and 15 minutes.
  data.ReadingTime.Hours = out.ReadingTime / 60;
  data.ReadingTime.Minutes = out.ReadingTime % 60;
  data.Slang = out.Slang;
  data.Sign = out.Sign;
  data.Language = std::move(out.Lang);
  // emplace makes the list present even when there are no categories to put in it.
  auto& categories = data.Categories.emplace();
  categories.reserve(out.Cats.size());
  for (auto& cat : out.Cats) categories.push_back({std::move(cat.Name), cat.Value});
  data.Keywords = std::move(out.Tags);
  // Never null: a list with nothing in it is written as [].
  data.People = std::move(out.People);
  data.Org = std::move(out.Org);
  data.Countries = std::move(out.Countries);
  auto& geo = data.Geo.emplace();
  geo.reserve(out.Geo.size());
  const geo::Store& gazetteer = geo::Default();
  for (auto& name : out.Geo) {
    api::Point point;
    // The lookup reads the name, so it has to come before the move below. A name the gazetteer
    // lacks still gives a point, with Coords left as constructed.
    if (const geo::Coords* c = gazetteer.Get(name)) point.Coords = *c;
    point.Name = std::move(name);
    geo.push_back(std::move(point));
  }
  return data;
}

}  // namespace

void Server::CallAnalyse(ResponseWriter& w, const Request& r) {
  api::AnalyseRequest request;
  if (!api::Decode(r.Body(), &request).ok()) {
    sendError(w, api::Generator::Next(), "bad_request");
    return;
  }
  // From here on the id is settled, so errors and success alike repeat it.
  if (request.RequestID.empty()) request.RequestID = api::Generator::Next();

  miner::Input input;
  input.URL = std::move(request.SourceURL);
  if (request.IsHTML) {
    if (!parseHTML(request.Title, &input.Name).ok() ||
        !parseHTML(request.Content, &input.Content).ok()) {
      sendError(w, request.RequestID, "bad_request");
      return;
    }
  } else {
    input.Name = std::move(request.Title);
    input.Content = std::move(request.Content);
  }

  miner::Output out;
  if (!miner_->Process(input, &out).ok()) {
    sendError(w, request.RequestID, "internal_error");
    return;
  }
  // The converted record is a temporary that lives until sendData returns, which is long enough
  // for the writer that holds it by reference.
  sendData(w, request.RequestID, ToResponse(std::move(out)));
}

}  // namespace lexora::http
