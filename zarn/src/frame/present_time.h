#pragma once
// Present-time percentiles, the present statistics line and the present fields of trace lines.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zarn::frame {

struct Percentiles {
  double p50 = 0, p95 = 0, max = 0;
  bool operator==(const Percentiles&) const = default;
};

// None for an empty list; the list is sorted in place.
std::optional<Percentiles> present_time_percentiles(std::vector<double> ms);

struct PresentStats {
  std::optional<Percentiles> interval;
  std::optional<Percentiles> lag;
  double rate_hz = 0;
  uint64_t frames = 0, presented = 0, skipped = 0, bunched = 0, missed = 0;
};

inline constexpr double kBunchedMs = 2.0;
// One and a half frame intervals.
double missed_threshold_ms(double rate_hz);
std::string present_stats_line(const PresentStats& s);

struct NoPresent {};
struct PresentAt {
  double ms = 0;
};
struct PresentUnknown {};
using PresentState = std::variant<NoPresent, PresentAt, PresentUnknown>;

// The present kept between trace lines.
struct PresentHistory {
  std::optional<double> previous_ms;
};

// Completes `line`, a JSON object without its closing brace, with the present fields.
std::string write_present_json(PresentHistory& history, const PresentState& present, bool with_interval,
                               std::string line);

}  // namespace zarn::frame
