/*
 * Turns a parsed Beast message into what handlers and the router work with, and collects their
 * answer. A Request decodes its path once, on construction, through PathOf; RouteKey joins method
 * and path into the key used for the route lookup. ResponseWriter edits a BeastResponse owned by
 * the caller, and its flag lets the first status win. The helpers at the top serve PathOf and
 * getIP, which picks the client address for the access log.
 */
#include "http/request.h"

#include <arpa/inet.h>

namespace lexora::http {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

bool IsIP(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  // inet_pton needs a terminated string, which a view does not promise, hence the copy; the length
  // check above bounds it. The 16 bytes of buf hold the larger, IPv6 form.
  const std::string z(s);
  unsigned char buf[16];
  return inet_pton(AF_INET, z.c_str(), buf) == 1 || inet_pton(AF_INET6, z.c_str(), buf) == 1;
}

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto b = s.find_first_not_of(kSpace);
  // Blank input leaves here, so the arithmetic below never sees npos. For "  ab " the first index
  // is 2 and the last 3, which gives a length of 2.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// The host of "host:port" or "[host]:port"; nullopt when it does not split.
std::optional<std::string_view> SplitHost(std::string_view addr) {
  if (!addr.empty() && addr[0] == '[') {
    const auto close = addr.find(']');
    if (close == std::string_view::npos || close + 1 >= addr.size() || addr[close + 1] != ':') {
      return std::nullopt;
    }
    if (addr.find(':', close + 2) != std::string_view::npos) return std::nullopt;
    // For "[h]:80" the bracket closes at index 2, so one character is taken from index 1: "h".
    return addr.substr(1, close - 1);
  }
  const auto colon = addr.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = addr.substr(0, colon);
  // An unbracketed host with a colon is ambiguous: "a:b:80" would leave "a:b", so it does not
  // split.
  if (host.find(':') != std::string_view::npos) return std::nullopt;
  return host;
}

}  // namespace

Request::Request(const BeastRequest& msg, std::string remote_addr, bool body_too_large)
    : msg_(msg),
      path_(PathOf(msg.target()).value_or(std::string())),
      remote_addr_(std::move(remote_addr)),
      body_too_large_(body_too_large) {}

std::string_view Request::Header(std::string_view name) const {
  const auto it = msg_.find(name);
  if (it == msg_.end()) return {};
  return it->value();
}

void ResponseWriter::Write(std::string_view bytes) {
  if (!wrote_header_) {
    res_->result(bhttp::status::ok);
    wrote_header_ = true;
  }
  res_->body().append(bytes);
}

void ResponseWriter::WriteHeader(int code) {
  // Set even when the status is already fixed: WriteHeader(200) and then WriteHeader(500) sends
  // 200 but leaves 500 in Code.
  Code = code;
  if (wrote_header_) return;  // later calls change nothing on the wire
  res_->result(static_cast<unsigned>(code));
  wrote_header_ = true;
}

void ResponseWriter::Reset() {
  // The transport copies the version from the request before the handler runs, so it has to
  // survive the fresh response. Code is left as it was.
  const unsigned version = res_->version();
  *res_ = BeastResponse();
  res_->version(version);
  wrote_header_ = false;
}

std::optional<std::string> PathOf(std::string_view target) {
  if (target == "*") return std::string("*");
  std::string_view raw;
  if (!target.empty() && target[0] == '/') {
    raw = target;
  } else if (StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://")) {
    const auto rest = target.substr(target.find("//") + 2);
    const auto slash = rest.find_first_of("/?");
    raw = slash == std::string_view::npos || rest[slash] == '?' ? std::string_view()
                                                                 : rest.substr(slash);
  } else {
    return std::nullopt;
  }
  // The query is cut before decoding, so an encoded "%3F" stays in the path as a literal "?".
  raw = raw.substr(0, raw.find('?'));
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      out.push_back(raw[i]);
      continue;
    }
    // Both digits must be present: in "/a%4" the "%" is at 2 and the size is 4, so the target is
    // malformed.
    if (i + 2 >= raw.size()) return std::nullopt;
    const int hi = HexValue(raw[i + 1]), lo = HexValue(raw[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%2F" gives 2 * 16 + 15 = 47, which is "/". A decoded slash then looks like any other to the
    // route lookup.
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string RouteKey(std::string_view method, std::string_view path) {
  std::string key;
  key.reserve(method.size() + 1 + path.size());
  key.append(method).append(":").append(path);
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

std::string getIP(std::string_view real_ip, std::string_view forwarded_for,
                  std::string_view remote_addr) {
  if (IsIP(real_ip)) return std::string(real_ip);
  if (!forwarded_for.empty()) {
    const auto comma = forwarded_for.rfind(',');
    // Only the item after the last comma is tried: "a, b" yields "b". When it is no address, the
    // earlier items are skipped and the connection's peer is used.
    const std::string_view last =
        Trim(comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1));
    if (IsIP(last)) return std::string(last);
  }
  if (const auto host = SplitHost(remote_addr); host && IsIP(*host)) return std::string(*host);
  return "x.x.x.x";
}

std::string getIP(const Request& r) {
  return getIP(r.Header("X-Real-Ip"), r.Header("X-Forwarded-For"), r.RemoteAddr());
}

}  // namespace lexora::http
