/*
 * Turns the recorded signal into meter levels without keeping audio: it recomputes the samples due
 * since the last call and folds them window by window into the MeterState, which carries the
 * smoothing from call to call. A call with a later elapsed time therefore continues where the last
 * one stopped, and an incomplete window waits for a later call.
 */
#include "zarn/src/recorder/meter.h"

#include <algorithm>
#include <cmath>

namespace zarn {
namespace {

constexpr double kRiseSeconds = 0.03;
constexpr double kFallSeconds = 0.3;
constexpr double kPeakFallDbPerSecond = 20;
constexpr double kLookBackSeconds = 10;

float clamp_db(double db) { return float(std::clamp(db, double(kSilentDb), 0.0)); }

}  // namespace

Levels meter_run(MeterState& m, const OpenedSource& source, double elapsed) {
  const double rate = double(source.rate);
  const uint64_t position = uint64_t(std::max(std::round((elapsed + 1e-9) * rate), 0.0));
  const uint64_t window = std::max<uint64_t>(source.rate / 100, 1);
  const double window_seconds = rate > 0 ? double(window) / rate : 0;
  const uint64_t look_back = uint64_t(kLookBackSeconds * rate);
  uint64_t at = std::max(m.metered, position > look_back ? position - look_back : 0);
  // Aligns a look-back start to the window grid: at 48000 Hz, sample 1000 becomes 960.
  at -= at % window;
  for (; at + window <= position; at += window) {
    double peak = 0, square = 0;
    for (uint64_t i = at; i < at + window; ++i) {
      const double s = scripted_sample(source, i);
      peak = std::max(peak, std::abs(s));
      square += s * s;
    }
    const double mean_square = square / double(window);
    const double tau = mean_square > m.smoothed ? kRiseSeconds : kFallSeconds;
    const double weight = std::exp(-window_seconds / tau);
    // Moves toward the new mean square by 1 - weight: with 10 ms windows about 28 % when rising, 3
    // % when falling.
    m.smoothed += (1 - weight) * (mean_square - m.smoothed);
    const double window_peak_db = peak > 0 ? std::max(20 * std::log10(peak), double(kSilentDb)) : double(kSilentDb);
    m.peak_db = std::max(m.peak_db - kPeakFallDbPerSecond * window_seconds, window_peak_db);
    m.metered = at + window;
  }
  const double average_db = m.smoothed > 0 ? 10 * std::log10(m.smoothed) : double(kSilentDb);
  return Levels{clamp_db(m.peak_db), clamp_db(average_db)};
}

float normalized_level(float average_db) { return std::clamp((average_db + 60) / 60, 0.0f, 1.0f); }

}  // namespace zarn
