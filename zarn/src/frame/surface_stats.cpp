/*
 * Turns a surface's activity counters into per-second rates that holders of the shared record can
 * read. The counters live in SurfaceStats; surface_stats_record_frame copies them into the record
 * on each call and recomputes the rates once at least a second has passed. surface_stats_snapshot
 * reads the record under the same lock, and surface_stats_text formats it. Two busy rolls in a row
 * produce a logged warning.
 */
#include "zarn/src/frame/surface_stats.h"

#include <cmath>
#include <limits>

#include "zarn-base/src/log.h"

namespace zarn::frame {

namespace {

// Lets one loop walk three counter sets in step by position; a counter left out here would get no
// rate.
std::array<uint64_t*, 9> fields(SurfaceCounters& c) {
  return {&c.redraws,          &c.unpaced_redraws, &c.presents,   &c.skipped_frames, &c.acquire_occluded,
          &c.acquire_timeout, &c.acquire_outdated, &c.loop_turns, &c.wakes};
}

// From 100 to 220 in 1.5 s gives 80. A counter that went back gives 0, and a huge value is capped
// because converting a double of 2^64 or more to uint64_t is undefined.
uint64_t rate(uint64_t now, uint64_t then, double seconds) {
  const double r = std::round((static_cast<double>(now) - static_cast<double>(then)) / seconds);
  if (!(r > 0)) return 0;
  if (r >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(r);
}

uint64_t failed(const SurfaceCounters& c) { return c.acquire_occluded + c.acquire_timeout + c.acquire_outdated; }

}  // namespace

std::string pacing_mode_name(PacingMode m) {
  switch (m.mode) {
    case 0: return "idle";
    case 1: return "display link";
    case 2: return "unpaced";
    case 3: return "vsync";
    case 4: return "display link failed (" + std::to_string(m.payload) + ")";
  }
  return "unknown (" + std::to_string(m.mode) + ")";
}

SurfaceStats surface_stats_new(std::string name, std::shared_ptr<SharedSurfaceRecord> shared, Instant now) {
  {
    std::lock_guard g(shared->lock);
    shared->stats.name = std::move(name);
  }
  SurfaceStats s;
  s.shared = std::move(shared);
  s.last_roll = now;
  return s;
}

void surface_stats_set_mode(SurfaceStats& stats, int32_t mode, int32_t payload) {
  stats.pacing = PacingMode{mode, payload};
  std::lock_guard g(stats.shared->lock);
  stats.shared->stats.pacing = stats.pacing;
}

std::optional<std::string> surface_stats_record_frame(SurfaceStats& stats, Instant now) {
  std::string text;
  bool warn = false;
  {
    std::lock_guard g(stats.shared->lock);
    SharedSurfaceStats& sh = stats.shared->stats;
    sh.counters = stats.counters;
    if (now < stats.last_roll) return std::nullopt;
    const double elapsed = std::chrono::duration<double>(now - stats.last_roll).count();
    // Returning here leaves the baseline as it was, so the window grows until it spans a second.
    if (elapsed < 1.0) return std::nullopt;
    auto now_fields = fields(stats.counters);
    auto then_fields = fields(stats.at_last_roll);
    auto rate_fields = fields(sh.rates);
    for (size_t i = 0; i < 9; ++i) *rate_fields[i] = rate(*now_fields[i], *then_fields[i], elapsed);
    sh.last_roll = now;
    const bool hot = sh.rates.unpaced_redraws > kSpinRate || failed(sh.rates) > kSpinRate;
    // State 0 is calm, 1 is one hot roll, 2 is two in a row. The step from 1 to 2 warns, and
    // nothing here leaves 2, so the warning comes at most once per SurfaceStats.
    if (stats.spin_state == 0) {
      stats.spin_state = hot ? 1 : 0;
      stats.spin_count = 1;
    } else if (stats.spin_state == 1) {
      if (hot) {
        stats.spin_state = 2;
        stats.spin_count += 1;
        warn = true;
      } else {
        stats.spin_state = 0;
        stats.spin_count = 1;
      }
    }
    text = surface_stats_text(sh);
  }
  stats.at_last_roll = stats.counters;
  stats.last_roll = now;
  if (!warn) return std::nullopt;
  std::string line = "surface has spun for " + std::to_string(stats.spin_count) + " s, a bug in Zarn: " + text;
  log(line);
  return line;
}

SharedSurfaceStats surface_stats_snapshot(SharedSurfaceRecord& shared, Instant now) {
  SharedSurfaceStats s;
  {
    std::lock_guard g(shared.lock);
    s = shared.stats;
  }
  // Rolls happen when frames are recorded, so an idle surface would keep showing its last rates;
  // after 2 s the copy gets zeros while the totals stay.
  if (!s.last_roll || now - *s.last_roll > std::chrono::seconds(2)) s.rates = SurfaceCounters{};
  return s;
}

std::string surface_stats_text(const SharedSurfaceStats& s) {
  const SurfaceCounters& r = s.rates;
  const SurfaceCounters& c = s.counters;
  auto n = [](uint64_t v) { return std::to_string(v); };
  return s.name + ": " + n(r.redraws) + " redraws/s (" + n(r.unpaced_redraws) + " unpaced), " + n(r.presents) +
         " presents/s, " + n(failed(r)) + " failed acquires/s (occluded " + n(r.acquire_occluded) + ", timeout " +
         n(r.acquire_timeout) + ", outdated " + n(r.acquire_outdated) + "), " + n(r.skipped_frames) + " skipped/s, " +
         n(r.loop_turns) + " loop turns/s (" + n(r.wakes) + " wakes); totals " + n(c.presents) + " presents, " +
         n(failed(c)) + " failed, " + n(c.skipped_frames) + " skipped; pacing: " + pacing_mode_name(s.pacing);
}

}  // namespace zarn::frame
