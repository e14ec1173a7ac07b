#ifndef LEXORA_TESTS_HTTP_SERVICE_H_
#define LEXORA_TESTS_HTTP_SERVICE_H_

// One running service binary on a free loopback port, with its log files in a
// temporary directory, and small helpers for its JSON answers.

#include <signal.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/http/testing.h"

namespace lexora::testing {

class Service {
 public:
  explicit Service(std::string binary) : port_(FreePort()) {
    std::vector<std::string> argv = {std::move(binary), "--host", "127.0.0.1", "-port",
                                     std::to_string(port_), "--log-dir=" + dir_.path(),
                                     "-disable-stderr-log"};
    proc_ = std::make_unique<Process>(argv, dir_.path());
    ready_ = WaitForPort(port_, In(std::chrono::seconds(60)));
  }
  ~Service() {
    proc_->Signal(SIGTERM);
    proc_->Wait(In(std::chrono::seconds(20)));
  }
  int port() const { return port_; }
  bool ready() const { return ready_; }
  std::string Stderr() const { return proc_->Stderr(); }

  Response Post(const std::string& path, const std::string& body) const {
    return Fetch(port_, Call("POST", path, body, {{"Content-Type", "application/json"}}));
  }

 private:
  TempDir dir_;
  int port_;
  std::unique_ptr<Process> proc_;
  bool ready_ = false;
};

// A test suite whose tests share one running service; the suite starts it
// with StartService(binary) in its own SetUpTestSuite.
class SharedServiceTest : public ::testing::Test {
 protected:
  static void StartService(std::string binary) { service_ = new Service(std::move(binary)); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(service_, nullptr);
    ASSERT_TRUE(service_->ready()) << service_->Stderr();
  }

  static inline Service* service_ = nullptr;
};

inline const std::string kAnalyse = "/lexora/api/v1/analyse";
inline const std::string kComparePath = "/lexora/api/v1/compare";

// A version-4 request id in canonical lower-case form.
inline bool IsV4Id(const std::string& id) {
  static const std::regex re("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(id, re);
}

// The body as one JSON object with its keys in written order; a null value
// when the body is not one JSON document followed by a newline.
inline nlohmann::ordered_json Body(const Response& r) {
  if (r.body.empty() || r.body.back() != '\n') return nullptr;
  return nlohmann::ordered_json::parse(r.body, nullptr, /*allow_exceptions=*/false);
}

// Posts each body to path and expects the "bad_request" envelope: status 400,
// no data, and a fresh request id (never the one the broken body carried).
inline void ExpectBadRequests(const Service& service, const std::string& path,
                              const std::vector<std::string>& bodies) {
  for (const std::string& body : bodies) {
    const Response r = service.Post(path, body);
    EXPECT_EQ(r.status, 400) << body;
    const auto j = Body(r);
    ASSERT_TRUE(j.is_object()) << body << " -> " << r.body;
    EXPECT_EQ(j["success"], false) << body;
    EXPECT_EQ(j["error"],
              nlohmann::ordered_json::parse(R"({"code":"bad_request","message":"Bad Request"})"))
        << body;
    EXPECT_FALSE(j.contains("data")) << body;
    EXPECT_TRUE(IsV4Id(j.value("requestId", ""))) << body << " -> " << r.body;
  }
}

}  // namespace lexora::testing

#endif  // LEXORA_TESTS_HTTP_SERVICE_H_
