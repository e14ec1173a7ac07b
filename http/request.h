#ifndef LEXORA_HTTP_REQUEST_H_
#define LEXORA_HTTP_REQUEST_H_

// What a route handler sees of a request and how it answers.

#include <optional>
#include <string>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace lexora::http {

namespace bhttp = boost::beast::http;
using BeastRequest = bhttp::request<bhttp::string_body>;
using BeastResponse = bhttp::response<bhttp::string_body>;

// One request, read whole (body included) before any handler runs. A view
// over the parsed message: both must outlive the Request. Read-only.
class Request {
 public:
  Request(const BeastRequest& msg, std::string remote_addr, bool body_too_large = false);

  std::string_view Method() const { return msg_.method_string(); }
  // The request URI as it stood in the request line, query included.
  std::string_view Target() const { return msg_.target(); }
  // The percent-decoded path without the query; empty when the URI has none.
  const std::string& Path() const { return path_; }
  // The first value of a header, or empty.
  std::string_view Header(std::string_view name) const;
  const std::string& Body() const { return msg_.body(); }
  // The peer, "host:port" ("[v6]:port" for IPv6).
  const std::string& RemoteAddr() const { return remote_addr_; }
  // The body was over the server's limit and was not read.
  bool BodyTooLarge() const { return body_too_large_; }

 private:
  const BeastRequest& msg_;
  std::string path_;
  std::string remote_addr_;
  bool body_too_large_;
};

// The answer under construction; sent by the server once the handler returns.
// Mirrors a streaming writer: the first WriteHeader sets the status, a Write
// before any WriteHeader means 200. `Code` keeps the last status asked for
// (0 until WriteHeader), which is what the access log shows.
class ResponseWriter {
 public:
  explicit ResponseWriter(BeastResponse* res) : res_(res) {}

  bhttp::fields& Header() { return res_->base(); }
  void Write(std::string_view bytes);
  void WriteHeader(int code);

  int Code = 0;

  // Drops the headers, status and body written so far (recovery step).
  void Reset();
  std::string_view Body() const { return res_->body(); }
  int Status() const { return static_cast<int>(res_->result_int()); }

 private:
  BeastResponse* res_;
  bool wrote_header_ = false;
};

// The decoded path of a request URI (origin form "/p?q", absolute form
// "http://host/p?q", or "*"); nullopt when the URI is malformed.
std::optional<std::string> PathOf(std::string_view target);

// The route key: method, ":", path, with every trailing "/" removed from
// the whole key ("GET:/ping/" and "GET:/ping" meet; "GET:/" becomes "GET:").
std::string RouteKey(std::string_view method, std::string_view path);

// The client address for the access log, first match wins: X-Real-Ip when it
// is an IP address; the last item of X-Forwarded-For, trimmed, when it is an
// address; the host of the connection's remote address; else "x.x.x.x".
std::string getIP(std::string_view real_ip, std::string_view forwarded_for,
                  std::string_view remote_addr);
std::string getIP(const Request& r);

}  // namespace lexora::http

#endif  // LEXORA_HTTP_REQUEST_H_
