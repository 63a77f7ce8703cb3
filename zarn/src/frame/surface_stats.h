#pragma once
// Per-window surface statistics: counters the window host increments, rates rolled at most once
// a second, and the one-time warning when a surface spins.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zarn::frame {

using Instant = std::chrono::steady_clock::time_point;

// The nine counters, in this order everywhere.
struct SurfaceCounters {
  uint64_t redraws = 0;
  uint64_t unpaced_redraws = 0;
  uint64_t presents = 0;
  uint64_t skipped_frames = 0;
  uint64_t acquire_occluded = 0;
  uint64_t acquire_timeout = 0;
  uint64_t acquire_outdated = 0;
  uint64_t loop_turns = 0;
  uint64_t wakes = 0;
  bool operator==(const SurfaceCounters&) const = default;
};

struct PacingMode {
  int32_t mode = 0;  // 0 idle, 1 display link, 2 unpaced, 3 vsync, 4 display link failed
  int32_t payload = 0;
  bool operator==(const PacingMode&) const = default;
};
std::string pacing_mode_name(PacingMode m);

struct SharedSurfaceStats {
  std::string name;
  PacingMode pacing;
  std::optional<Instant> last_roll;
  SurfaceCounters counters;
  SurfaceCounters rates;  // per second, of the last roll
};

// Shared with the statistics printer.
struct SharedSurfaceRecord {
  std::mutex lock;
  SharedSurfaceStats stats;
};

struct SurfaceStats {
  uint32_t spin_state = 0;  // 0 calm, 1 suspicious, 2 reported
  uint32_t spin_count = 0;
  PacingMode pacing;
  Instant last_roll;
  std::shared_ptr<SharedSurfaceRecord> shared;
  SurfaceCounters counters;  // incremented by the window host
  // Something other than a redraw happened to the window since its last draw began (an event,
  // a timer that slept its full wait).
  uint8_t activity = 0;
  SurfaceCounters at_last_roll;
};

inline constexpr uint64_t kSpinRate = 400;

SurfaceStats surface_stats_new(std::string name, std::shared_ptr<SharedSurfaceRecord> shared, Instant now);
void surface_stats_set_mode(SurfaceStats& stats, int32_t mode, int32_t payload);
// Copies the counters to the shared record and rolls the rates when a second has passed;
// returns the spin warning's text the one time it is printed.
std::optional<std::string> surface_stats_record_frame(SurfaceStats& stats, Instant now);
// A copy of the shared record; its rates read 0 when no roll happened or the last is over 2 s old.
SharedSurfaceStats surface_stats_snapshot(SharedSurfaceRecord& shared, Instant now);
std::string surface_stats_text(const SharedSurfaceStats& s);

}  // namespace zarn::frame
