/*
 * Wraps results and errors in the JSON envelope and sends them. sendData and sendError first
 * serialise the whole body, then pass it to Send, which sets the headers, the status and the body
 * in that order. When the data cannot be serialised, sendData switches to sendError, which takes
 * its message and status from the error table.
 */
#include "http/envelope.h"

#include "api/version.h"

namespace lexora::http {

namespace {

struct ErrorRow {
  std::string_view code;
  ErrorEntry entry;
};

constexpr ErrorRow kErrors[] = {
    {"bad_request", {"Bad Request", 400}},
    {"internal_error", {"Internal Server Error", 500}},
    {"not_found", {"Not Found", 404}},
    // A request body over the server's limit (see Server).
    {"payload_too_large", {"Request Entity Too Large", 413}},
};

// The request id as a header value: bytes outside printable ASCII, and "%",
// as %XX, so that an id sent by a client cannot break the header block.
std::string HeaderValue(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(id.size());
  for (const char ch : id) {
    // Where char is signed, a byte such as 0xC3 would be negative and c >> 4 would index before
    // kHex; the cast prevents that.
    const auto c = static_cast<unsigned char>(ch);
    // A newline becomes %0A and the two bytes of "é" become %C3%A9; a space stays. Because "%" is
    // written as %25, an id that already holds "%41" comes out as "%2541" and stays distinct from
    // "A".
    if (c < 0x20 || c >= 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

void Send(ResponseWriter& w, int status, std::string_view request_id, const std::string& body) {
  enableCors(w.Header());
  if (!request_id.empty()) w.Header().set(kRequestIdHeader, HeaderValue(request_id));
  w.WriteHeader(status);
  w.Write(body);
}

}  // namespace

ErrorEntry LookupError(std::string_view code) {
  for (const ErrorRow& row : kErrors) {
    if (row.code == code) return row.entry;
  }
  // The unknown code itself still reaches the client, as sendError writes the code it was given.
  return {"", 400};
}

void enableCors(bhttp::fields& h) {
  h.set("Access-Control-Allow-Origin", "*");
  h.set("Access-Control-Allow-Credentials", "true");
  h.set("Access-Control-Request-Method", "*");
  h.set("Access-Control-Allow-Headers", "*");
  h.set("Access-Control-Allow-Methods", "*");
  h.set("Access-Control-Expose-Headers", "*, Authorization");
}

void sendData(ResponseWriter& w, std::string_view request_id, const api::ValueWriter& data) {
  api::JsonWriter j;
  api::WriteJson(j, api::Response{.Success = true,
                                  .Version = api::Version(),
                                  .RequestID = request_id,
                                  .Data = data});
  // Nothing has been set on the writer yet, so the answer can still change to an error. sendError
  // does not call back into sendData, so this cannot loop.
  if (!j.ok()) {
    sendError(w, request_id, "internal_error");
    return;
  }
  std::string body = j.Take();
  body.push_back('\n');
  Send(w, 200, request_id, body);
}

void sendError(ResponseWriter& w, std::string_view request_id, std::string_view code) {
  const ErrorEntry e = LookupError(code);
  api::JsonWriter j;
  api::WriteJson(j, api::Response{.Success = false,
                                  .Version = api::Version(),
                                  .RequestID = request_id,
                                  .Error = api::Error{std::string(code), std::string(e.message)}});
  std::string body = j.Take();
  body.push_back('\n');
  Send(w, e.status, request_id, body);
}

}  // namespace lexora::http
