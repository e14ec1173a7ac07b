#ifndef LEXORA_HTTP_METRICS_H_
#define LEXORA_HTTP_METRICS_H_

// The service's counters for GET /metrics, written in the Prometheus text
// exposition format 0.0.4.
//
// Threads: every method may be called from any thread at any time. Counts
// and histogram buckets are relaxed atomics: a scrape sees each value whole,
// though not all of them at one instant. The (route, code) pairs live in a
// small map behind a mutex; their number is bounded because the route label
// is a route of the table or "unmatched".

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace lexora::http {

// A histogram of durations in seconds over fixed bucket bounds.
class Histogram {
 public:
  static constexpr std::array<double, 14> kBounds = {
      0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

  void Observe(double seconds);
  // The histogram's lines for a metric `name` whose own labels are `labels`
  // (empty, or `key="value",…` without braces).
  void Render(std::string& out, std::string_view name, std::string_view labels) const;

 private:
  // Counts per bucket, not cumulative; the last slot is above every bound.
  std::array<std::atomic<std::uint64_t>, kBounds.size() + 1> counts_{};
  // The sum in microseconds, so that it adds as an integer.
  std::atomic<std::uint64_t> sum_micros_{0};
};

class Metrics {
 public:
  // `version` is the build's version, shown by lexora_build_info.
  explicit Metrics(std::string version) : version_(std::move(version)) {}

  // One answered request: `route` is the route's path, or "unmatched".
  void CountRequest(std::string_view route, int code, double seconds);

  // Brackets one analysis of `bytes` bytes of title and content.
  void AnalyseStarted() { in_flight_.fetch_add(1, std::memory_order_relaxed); }
  void AnalyseDone(double seconds, std::size_t bytes);

  std::string Render() const;

 private:
  std::string version_;
  mutable std::mutex mu_;
  // Route, then status code, then count.
  std::map<std::string, std::map<int, std::uint64_t>, std::less<>> requests_;
  Histogram request_seconds_;
  Histogram analyse_seconds_;
  std::atomic<std::int64_t> in_flight_{0};
  std::atomic<std::uint64_t> documents_{0};
  std::atomic<std::uint64_t> bytes_{0};
};

}  // namespace lexora::http

#endif  // LEXORA_HTTP_METRICS_H_
