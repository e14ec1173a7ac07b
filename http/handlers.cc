#include "http/handlers.h"

#include <utility>

#include "api/records.h"
#include "api/uuid.h"
#include "http/envelope.h"
#include "lang/detect.h"
#include "miner/mentions.h"
#include "text/html_parser.h"

namespace lexora::http {

namespace {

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
    if (const geo::Coords* c = gazetteer.Get(name)) point.Coords = *c;
    point.Name = std::move(name);
    geo.push_back(std::move(point));
  }
  return data;
}

// The mentions of every listed name in the title and the content as sent.
std::vector<api::MentionRecord> Mentions(const api::AnalyseResponseData& data, std::string_view title,
                                         std::string_view content, bool is_html) {
  std::vector<miner::Name> names;
  const auto add = [&](miner::NameKind kind, const std::optional<std::vector<std::string>>& list) {
    if (list) {
      for (const std::string& n : *list) names.push_back({kind, n});
    }
  };
  add(miner::NameKind::kPerson, data.People);
  add(miner::NameKind::kOrg, data.Org);
  add(miner::NameKind::kCountry, data.Countries);
  if (data.Geo) {
    for (const api::Point& p : *data.Geo) names.push_back({miner::NameKind::kPlace, p.Name});
  }
  static constexpr std::string_view kTypes[] = {"person", "org", "country", "place"};
  std::vector<api::MentionRecord> out;
  for (const auto& [field, text] : {std::pair<std::string_view, std::string_view>{"title", title},
                                    {"content", content}}) {
    for (miner::Mention& m : miner::FindMentions(text, is_html, names)) {
      out.push_back({kTypes[static_cast<int>(m.kind)], std::move(m.name), std::move(m.text), field,
                     static_cast<std::int64_t>(m.start), static_cast<std::int64_t>(m.end)});
    }
  }
  return out;
}

}  // namespace

void CallPing(ResponseWriter& w, const Request&) {
  enableCors(w.Header());
  w.WriteHeader(200);
  w.Write(R"({"success":true})");
}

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
    sendError(w, api::Generator::Next(), "bad_request");
    return;
  }
  if (request.RequestID.empty()) request.RequestID = api::Generator::Next();

  // The fields as sent, kept only when the mentions are asked for.
  std::string title, content;
  if (request.Mentions) {
    title = request.Title;
    content = request.Content;
  }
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
  if (!miner.Process(input, &out).ok()) {
    sendError(w, request.RequestID, "internal_error");
    return;
  }
  api::AnalyseResponseData data = ToResponse(std::move(out), gazetteer);
  if (request.Mentions) data.Mentions = Mentions(data, title, content, request.IsHTML);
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

api::Status parseHTML(std::string_view html, std::string* text) {
  text::Parser parser;
  std::vector<text::ParseResult> results = parser.Parse(html);
  if (results.size() != 1) return api::Status::Error("parse data error");
  *text = std::move(results.front().text);
  return api::Status::Ok();
}

}  // namespace lexora::http
