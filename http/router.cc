/*
 * Looks up the route for a request and wraps its handler with the steps common to all requests.
 * ServeHTTP answers oversized bodies, OPTIONS and unknown routes itself; otherwise it runs the
 * handler and turns an exception into the error envelope through Recover. A scope guard writes
 * metrics and the access line on the way out. The transport asks RunsOnWorker first, to choose the
 * thread for ServeHTTP.
 */
#include "http/router.h"

#include <execinfo.h>

#include <chrono>
#include <cstdlib>

#include "api/uuid.h"
#include "http/envelope.h"

namespace lexora::http {

namespace {

constexpr std::string_view kJson = "application/json; charset=utf-8";

// The text of the current call stack, at most 4096 bytes.
std::string StackText() {
  void* frames[64];
  const int n = backtrace(frames, 64);
  char** names = backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    std::string line = names ? names[i] : "?";
    line.push_back('\n');
    // Only whole lines are kept: the one that would pass the limit ends the text.
    if (out.size() + line.size() > 4096) break;
    out += line;
  }
  // The array and its strings are one allocation, so the strings are not freed one by one.
  std::free(names);  // NOLINT: allocated by backtrace_symbols
  return out;
}

}  // namespace

// The key is stored as given, while Find looks up the output of RouteKey, which never ends in "/".
// A key must therefore be registered without its trailing slash: "GET:" for the root, whose label
// then becomes "/".
void Router::Handle(std::string key, Handler handler, Runs runs) {
  std::string path = key.substr(key.find(':') + 1);
  if (path.empty()) path = "/";
  routes_[std::move(key)] = Route{std::move(handler), runs, std::move(path)};
}

const Router::Route* Router::Find(const Request& r) const {
  const auto it = routes_.find(RouteKey(r.Method() == "HEAD" ? "GET" : r.Method(), r.Path()));
  return it == routes_.end() ? nullptr : &it->second;
}

bool Router::RunsOnWorker(const Request& r) const {
  const Route* route = Find(r);
  return route != nullptr && route->runs == Runs::kWorker;
}

void Router::ServeHTTP(ResponseWriter& w, const Request& r) const {
  const auto start = std::chrono::steady_clock::now();
  // The destructor runs on every return below, and after Recover, so it sees the final status and
  // the full duration.
  struct AccessStep {
    const Router* router;
    const Request& r;
    ResponseWriter& w;
    std::chrono::steady_clock::time_point start;
    ~AccessStep() {
      router->AccessLog(
          r, w, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  } access{this, r, w, start};

  // Tested before OPTIONS and the lookup, since the body was not read and no handler may run on
  // it.
  if (r.BodyTooLarge()) {
    w.Header().set(bhttp::field::content_type, kJson);
    sendError(w, api::Generator::Next(), "payload_too_large");
    return;
  }
  if (r.Method() == "OPTIONS") {
    enableCors(w.Header());
    w.WriteHeader(200);
    w.Write("OK");
    return;
  }
  // The default for handlers; one that answers in another type replaces it with its own set.
  w.Header().set(bhttp::field::content_type, kJson);
  const Route* route = Find(r);
  if (route == nullptr) {
    w.Header().set(bhttp::field::content_type, "text/plain; charset=utf-8");
    w.WriteHeader(404);
    w.Write("Not Found\n");
    return;
  }
  try {
    // An exception that got past here would end the connection's coroutine before any answer was
    // sent.
    route->handler(w, r);
  } catch (const std::exception& e) {
    Recover(w, e.what());
  } catch (...) {
    Recover(w, "unknown failure");
  }
}

void Router::Recover(ResponseWriter& w, const std::string& failure) const {
  const std::string stack = StackText();
  // Passed as an argument, not as the format, so a "%" in the failure text is printed as it
  // stands.
  log_->Errorf("%s", failure.c_str());
  log_->Errorf("%s", stack.c_str());
  // Whatever the handler wrote is dropped: the answer is the error envelope.
  w.Reset();
  w.Header().set(bhttp::field::content_type, kJson);
  sendError(w, api::Generator::Next(), "internal_error");
}

// The access line ends with the answer's request id, "-" when it has none.
void Router::AccessLog(const Request& r, ResponseWriter& w, double seconds) const {
  if (metrics_) {
    // The route label is a path of the table or one of two fixed words, so
    // the number of label values stays bounded whatever clients send.
    std::string_view route = "unmatched";
    if (r.Method() == "OPTIONS") {
      route = "preflight";
    } else if (const Route* found = Find(r); found != nullptr && !r.BodyTooLarge()) {
      route = found->path;
    }
    // Code is still 0 when the handler called only Write, or nothing; the wire status is then 200,
    // so that is counted. The access line below prints the raw Code.
    metrics_->CountRequest(route, w.Code == 0 ? 200 : w.Code, seconds);
  }
  const bool failed = w.Code >= 500;
  // Leaves before the copies and formatting when the level is off.
  if (!log_->Enabled(failed ? log::Level::kError : log::Level::kInfo)) return;
  const std::string ip = getIP(r);
  // Copied because "%s" needs terminated strings and the views do not promise an end mark.
  const std::string method(r.Method()), uri(r.Target()), agent(r.Header("User-Agent")),
      referer(r.Header("Referer"));
  std::string id(w.Header()[kRequestIdHeader]);
  if (id.empty()) id = "-";
  if (failed) {
    log_->Errorf("%s %s %s %d %.3fs '%s' '%s' %s", ip.c_str(), method.c_str(), uri.c_str(), w.Code,
                 seconds, agent.c_str(), referer.c_str(), id.c_str());
  } else {
    log_->Infof("%s %s %s %d %.3fs '%s' '%s' %s", ip.c_str(), method.c_str(), uri.c_str(), w.Code,
                seconds, agent.c_str(), referer.c_str(), id.c_str());
  }
}

}  // namespace lexora::http
