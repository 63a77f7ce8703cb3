/*
 * Summarizes when frames were presented. It reduces a list of times to percentiles, formats the
 * counters as one line of text and finishes a JSON trace line with its present fields.
 * PresentHistory, owned by the caller, carries the last known present time from one trace line to
 * the next, so the lines must be written in order.
 */
#include "zarn/src/frame/present_time.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/number_text.h"

namespace zarn::frame {

std::optional<Percentiles> present_time_percentiles(std::vector<double> ms) {
  if (ms.empty()) return std::nullopt;
  if (ms.size() <= 20) {
    for (size_t i = 1; i < ms.size(); ++i)
      for (size_t j = i; j > 0 && ms[j - 1] > ms[j]; --j) std::swap(ms[j - 1], ms[j]);
  } else {
    std::sort(ms.begin(), ms.end());
  }
  const size_t n = ms.size();
  auto at = [&](double q) {
    // Nearest rank, so the result is a value from the list: for 10 entries p95 gives ceil(9.5) =
    // 10, index 9, and p50 the 5th entry.
    const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(n)));
    return ms[rank == 0 ? 0 : std::min(rank, n) - 1];
  };
  return Percentiles{at(0.5), at(0.95), ms.back()};
}

// At 60 Hz this is 1500 / 60 = 25 ms.
double missed_threshold_ms(double rate_hz) { return 1500.0 / rate_hz; }

namespace {
std::string percentile_text(const std::optional<Percentiles>& p) {
  if (!p) return "none";
  return "p50 " + fixed_text(p->p50, 2) + " p95 " + fixed_text(p->p95, 2) + " max " + fixed_text(p->max, 2) + " ms";
}
}  // namespace

std::string present_stats_line(const PresentStats& s) {
  auto n = [](uint64_t v) { return std::to_string(v); };
  return "present: " + n(s.frames) + " frames, " + n(s.presented) + " presented, " + n(s.skipped) + " skipped at " +
         shortest_text(s.rate_hz) + " Hz; interval " + percentile_text(s.interval) + "; " + n(s.bunched) +
         " bunched (<" + shortest_text(kBunchedMs) + " ms), " + n(s.missed) + " missed (>" +
         fixed_text(missed_threshold_ms(s.rate_hz), 2) + " ms); lag " + percentile_text(s.lag);
}

std::string write_present_json(PresentHistory& history, const PresentState& present, bool with_interval,
                               std::string line) {
  if (std::holds_alternative<NoPresent>(present)) {
    history.previous_ms.reset();
  } else if (const PresentAt* at = std::get_if<PresentAt>(&present)) {
    line += ",\"present_ms\":";
    append_json_number(line, at->ms);
    if (with_interval && history.previous_ms) {
      line += ",\"present_dt_ms\":";
      append_json_number(line, round_scaled(at->ms - *history.previous_ms, 1000.0));
    }
    history.previous_ms = at->ms;
  } else {
    // Forgetting the time leaves the next line without present_dt_ms, so an interval doesn't span
    // a present whose time is unknown.
    history.previous_ms.reset();
    line += ",\"present_ms\":null";
  }
  line += "}";
  return line;
}

}  // namespace zarn::frame
