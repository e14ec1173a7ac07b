/*
 * Counts requests and analyses and writes the totals as Prometheus text. CountRequest and
 * AnalyseDone feed the histograms and counters, and Metrics::Render reads them, writing the HELP
 * and TYPE lines before each metric's samples. A histogram keeps separate counts per bucket and
 * adds them up only when rendered, so one observation touches a single bucket and the sum.
 */
#include "http/metrics.h"

#include <algorithm>
#include <cstdio>

namespace lexora::http {

namespace {

void AppendDouble(std::string& out, double v) {
  char buf[32];
  // Nine significant digits without trailing zeros: 0.0005 stays 0.0005 and 10 stays 10. The
  // longest finite result, such as -1.23456789e-308, fits the buffer easily.
  std::snprintf(buf, sizeof buf, "%.9g", v);
  out += buf;
}

void AppendLine(std::string& out, std::string_view name, std::string_view labels,
                std::uint64_t value) {
  out += name;
  if (!labels.empty()) {
    out += '{';
    out += labels;
    out += '}';
  }
  out += ' ';
  out += std::to_string(value);
  out += '\n';
}

// A label value with backslash, quote and newline escaped.
std::string LabelValue(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The help text is written unescaped, so it must not contain a newline or a backslash.
void Head(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

}  // namespace

void Histogram::Observe(double seconds) {
  // A negative duration counts as 0; converting a negative sum to unsigned below would be
  // undefined.
  seconds = std::max(seconds, 0.0);
  // Finds the first bound not below the value, so a value equal to a bound falls in that bucket,
  // as "le" demands: 0.005 goes to slot 3, 0.006 to slot 4, and 12 to the last slot, 14.
  const auto slot = std::lower_bound(kBounds.begin(), kBounds.end(), seconds) - kBounds.begin();
  counts_[slot].fetch_add(1, std::memory_order_relaxed);
  // Adding 0.5 rounds to the nearest microsecond: 12.6 becomes 13.
  sum_micros_.fetch_add(static_cast<std::uint64_t>(seconds * 1e6 + 0.5), std::memory_order_relaxed);
}

void Histogram::Render(std::string& out, std::string_view name, std::string_view labels) const {
  const std::string prefix = labels.empty() ? std::string() : std::string(labels) + ",";
  std::uint64_t cumulative = 0;
  const std::string bucket = std::string(name) + "_bucket";
  for (std::size_t i = 0; i <= kBounds.size(); ++i) {
    // Prometheus buckets include all smaller ones: stored counts 2, 0, 1 are written as 2, 2, 3.
    cumulative += counts_[i].load(std::memory_order_relaxed);
    std::string le = prefix + "le=\"";
    if (i < kBounds.size()) {
      AppendDouble(le, kBounds[i]);
    } else {
      le += "+Inf";
    }
    le += '"';
    AppendLine(out, bucket, le, cumulative);
  }
  out += name;
  out += "_sum";
  if (!labels.empty()) {
    out += '{';
    out += labels;
    out += '}';
  }
  out += ' ';
  AppendDouble(out, static_cast<double>(sum_micros_.load(std::memory_order_relaxed)) / 1e6);
  out += '\n';
  // Uses the total of the loop above, so the count equals the +Inf bucket even if other threads
  // observe meanwhile. The sum is read apart and may then include an observation the count lacks.
  AppendLine(out, std::string(name) + "_count", labels, cumulative);
}

void Metrics::CountRequest(std::string_view route, int code, double seconds) {
  // The histogram is atomic and needs no lock; the mutex guards only the map.
  request_seconds_.Observe(seconds);
  std::lock_guard lock(mu_);
  // The map's transparent comparison finds a string_view directly, so a string is built only for a
  // route's first request.
  auto it = requests_.find(route);
  if (it == requests_.end()) it = requests_.emplace(std::string(route), std::map<int, std::uint64_t>{}).first;
  ++it->second[code];
}

// Must be called once for each AnalyseStarted, or the in-flight gauge drifts.
void Metrics::AnalyseDone(double seconds, std::size_t bytes) {
  in_flight_.fetch_sub(1, std::memory_order_relaxed);
  documents_.fetch_add(1, std::memory_order_relaxed);
  bytes_.fetch_add(bytes, std::memory_order_relaxed);
  analyse_seconds_.Observe(seconds);
}

std::string Metrics::Render() const {
  std::string out;
  Head(out, "lexora_http_requests_total", "counter", "HTTP requests answered, by route and status code.");
  {
    // Held only while the map is written out, so a scrape does not block CountRequest during the
    // rest of the rendering.
    std::lock_guard lock(mu_);
    for (const auto& [route, codes] : requests_) {
      for (const auto& [code, n] : codes) {
        AppendLine(out, "lexora_http_requests_total",
                   "route=\"" + LabelValue(route) + "\",code=\"" + std::to_string(code) + "\"", n);
      }
    }
  }
  Head(out, "lexora_http_request_duration_seconds", "histogram",
       "Time from a request's arrival at the router to its answer, in seconds.");
  request_seconds_.Render(out, "lexora_http_request_duration_seconds", "");
  Head(out, "lexora_analyse_duration_seconds", "histogram", "Time of one analysis, in seconds.");
  analyse_seconds_.Render(out, "lexora_analyse_duration_seconds", "");
  Head(out, "lexora_analyses_in_flight", "gauge", "Analyses running now.");
  // A negative balance is shown as 0.
  out += "lexora_analyses_in_flight " +
         std::to_string(std::max<std::int64_t>(0, in_flight_.load(std::memory_order_relaxed))) + "\n";
  Head(out, "lexora_analysed_documents_total", "counter", "Documents analysed.");
  AppendLine(out, "lexora_analysed_documents_total", "", documents_.load(std::memory_order_relaxed));
  Head(out, "lexora_analysed_bytes_total", "counter", "Bytes of title and content analysed.");
  AppendLine(out, "lexora_analysed_bytes_total", "", bytes_.load(std::memory_order_relaxed));
  Head(out, "lexora_build_info", "gauge", "The build's version; always 1.");
  // The information is in the label; the sample's value is a constant.
  AppendLine(out, "lexora_build_info", "version=\"" + LabelValue(version_) + "\"", 1);
  return out;
}

}  // namespace lexora::http
