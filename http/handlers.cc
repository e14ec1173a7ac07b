/*
 * Holds the route handlers and the steps that turn results into answer records. The analyse and
 * compare handlers decode the body, settle the request id, reduce HTML fields to text, run the
 * work and pass the result or an error code to the envelope senders. In CallAnalyse the miner
 * reads the reduced text, ToResponse moves its output into the record, and ToRecords, when
 * mentions are asked for, leads them back to the fields as sent. The handlers keep no state
 * between calls.
 */
#include "http/handlers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "api/records.h"
#include "api/uuid.h"
#include "http/envelope.h"
#include "lang/detect.h"
#include "text/html_parser.h"
#include "text/utf8.h"

namespace lexora::http {

namespace {

// Empties `out` as it goes, so whatever else the caller needs from it, such as the mentions, must
// be taken out first.
api::AnalyseResponseData ToResponse(miner::Output&& out, const geo::Store& gazetteer) {
  api::AnalyseResponseData data;
  data.Tokens = out.Tokens;
  data.ReadingTime.Hours = out.ReadingTime / 60;
  data.ReadingTime.Minutes = out.ReadingTime % 60;
  data.Slang = out.Slang;
  data.Sign = out.Sign;
  data.Language = std::move(out.Lang);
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
  for (auto& name : out.Geo) {
    api::Point point;
    // Get reads the name, so it runs before the name is moved into the point.
    if (const geo::Coords* c = gazetteer.Get(name)) point.Coords = *c;
    point.Name = std::move(name);
    geo.push_back(std::move(point));
  }
  return data;
}

// The miner's mentions as offsets into the fields as sent: for HTML through
// each field's source map, then bytes counted as code points.
std::vector<api::MentionRecord> ToRecords(std::vector<miner::Mention>& found,
                                          const std::array<std::string_view, 2>& fields,
                                          const std::array<text::SourceMap, 2>* maps) {
  static constexpr std::string_view kTypes[] = {"person", "org", "country", "place"};
  static constexpr std::string_view kFields[] = {"title", "content"};
  std::vector<api::MentionRecord> out;
  out.reserve(found.size());
  // Where the last mention began, per field, in bytes and code points: the
  // mentions come by field and start, so each field is counted once.
  std::array<std::size_t, 2> byte{}, point{};
  for (miner::Mention& m : found) {
    // The field number indexes the sources, the maps, the running positions and kFields alike: 0
    // is the title, 1 the content.
    const int f = m.field;
    const std::string_view source = fields[f];
    std::size_t begin = m.begin, end = m.end;
    if (maps != nullptr) {
      begin = (*maps)[f].Begin(m.begin);
      end = (*maps)[f].End(m.end);
    }
    // begin is limited first because clamp needs its lower bound not above its upper one. Without
    // these two lines substr could throw on a begin past the end, or the length could wrap when
    // end lies before begin.
    begin = std::min(begin, source.size());
    end = std::clamp(end, begin, source.size());
    if (begin < byte[f]) continue;  // out of order: not expected, not answered
    // Only the stretch since the last mention is counted. In "Zoë met Ana", "Zoë" is bytes 0 to 4
    // and code points 0 to 3; "Ana" begins at byte 9, and the 9 bytes before it hold 8 code
    // points, so it gets 8 to 11.
    point[f] += text::CountCodePoints(source.substr(byte[f], begin - byte[f]));
    // The position moves to the mention's start, not its end, so a later mention that overlaps
    // this one or shares its start is still counted rightly.
    byte[f] = begin;
    const std::string_view cut = source.substr(begin, end - begin);
    const std::size_t start = point[f];
    // The kind is used as an index, so kTypes must keep the order of the miner's enum. The cut
    // comes from the source as sent, so for HTML it can include markup between the two ends.
    out.push_back({kTypes[static_cast<int>(m.kind)], std::move(m.name), std::string(cut), kFields[f],
                   static_cast<std::int64_t>(start),
                   static_cast<std::int64_t>(start + text::CountCodePoints(cut))});
  }
  return out;
}

}  // namespace

void CallPing(ResponseWriter& w, const Request&) {
  enableCors(w.Header());
  w.WriteHeader(200);
  w.Write(R"({"success":true})");
}

// Sends the bytes as they are, without the envelope, the CORS headers or a request id.
void ServeFile(ResponseWriter& w, std::string_view content_type, std::string_view bytes) {
  w.Header().set(bhttp::field::content_type, content_type);
  w.WriteHeader(200);
  w.Write(bytes);
}

void Version(ResponseWriter& w, const Request&) {
  const std::string id = api::Generator::Next();
  if (id.empty()) {
    sendError(w, "", "internal_error");  // no random bytes for an id
    return;
  }
  sendData(w, id);
}

void CallAnalyse(const miner::Miner& miner, const geo::Store& gazetteer, ResponseWriter& w,
                 const Request& r) {
  api::AnalyseRequest request;
  if (!api::Decode(r.Body(), &request).ok()) {
    // Nothing decoded is relied on here, so the error carries a fresh id.
    sendError(w, api::Generator::Next(), "bad_request");
    return;
  }
  if (request.RequestID.empty()) request.RequestID = api::Generator::Next();

  miner::Input input;
  input.URL = std::move(request.SourceURL);
  input.Mentions = request.Mentions;
  // Where the text of each HTML field stands in its source, for the mentions.
  std::optional<std::array<text::SourceMap, 2>> maps;
  if (request.IsHTML) {
    // Without mentions the maps stay unset, parseHTML gets a null pointer, and no offsets are
    // tracked.
    if (request.Mentions) maps.emplace();
    // Title and Content are left in the request, not moved, because the mentions are later cut
    // from this HTML.
    if (!parseHTML(request.Title, &input.Name, maps ? &(*maps)[0] : nullptr).ok() ||
        !parseHTML(request.Content, &input.Content, maps ? &(*maps)[1] : nullptr).ok()) {
      sendError(w, request.RequestID, "bad_request");
      return;
    }
  } else {
    // After these moves the plain text lives only in `input`, which is why the mentions read it
    // from there.
    input.Name = std::move(request.Title);
    input.Content = std::move(request.Content);
  }

  miner::Output out;
  if (!miner.Process(input, &out).ok()) {
    sendError(w, request.RequestID, "internal_error");
    return;
  }
  // Taken out before ToResponse consumes the rest of the output.
  std::vector<miner::Mention> mentions = std::move(out.Mentions);
  api::AnalyseResponseData data = ToResponse(std::move(out), gazetteer);
  if (request.Mentions) {
    // Plain fields are what the miner read.
    const std::array<std::string_view, 2> fields =
        maps ? std::array<std::string_view, 2>{request.Title, request.Content}
             : std::array<std::string_view, 2>{input.Name, input.Content};
    data.Mentions = ToRecords(mentions, fields, maps ? &*maps : nullptr);
  }
  sendData(w, request.RequestID, data);
}

void Compare(ResponseWriter& w, const Request& r) {
  api::CompareRequest request;
  if (!api::Decode(r.Body(), &request).ok()) {
    sendError(w, api::Generator::Next(), "bad_request");
    return;
  }
  if (request.RequestID.empty()) request.RequestID = api::Generator::Next();
  if (request.IsHTML) {
    // Both texts are extracted before either replaces its source, so a failure in the second
    // leaves the request unchanged.
    std::string text1, text2;
    if (!parseHTML(request.Text1, &text1).ok() || !parseHTML(request.Text2, &text2).ok()) {
      sendError(w, request.RequestID, "bad_request");
      return;
    }
    request.Text1 = std::move(text1);
    request.Text2 = std::move(text2);
  }
  api::CompareResponseData data;
  data.Similarity = lang::Compare(request.Text1, request.Text2);
  sendData(w, request.RequestID, data);
}

// Tracking is switched before Parse, since the source map is filled during the parse. Both outputs
// are written only after the size check, so a failure leaves them as they were.
util::Status parseHTML(std::string_view html, std::string* text, text::SourceMap* source) {
  text::Parser parser;
  parser.TrackOffsets(source != nullptr);
  std::vector<text::ParseResult> results = parser.Parse(html);
  if (results.size() != 1) return util::Status::Error("parse data error");
  *text = std::move(results.front().text);
  if (source != nullptr) *source = std::move(results.front().source);
  return util::Status::Ok();
}

}  // namespace lexora::http
