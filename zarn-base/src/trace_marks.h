#pragma once
// The process-wide record of how start-up went: milestones (first instant wins), counters of
// the work done before the first frame was presented, and texts (first value wins).
// Every call records, from any thread; nothing in the product reads the marks back.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarn {

using TraceInstant = std::chrono::steady_clock::time_point;

// Records the milestone with the current monotonic instant unless the name is already marked.
void trace_mark(std::string_view name);

// Adds to the counter (wrapping), but only until the first frame has been presented.
void trace_count(std::string_view name, uint64_t amount);

// Records the text unless the name already has one.
void trace_record_text(std::string_view name, std::string_view value);
bool trace_text_recorded(std::string_view name);

// Set once by the first present of any window; read without a lock.
bool first_frame_presented();
void set_first_frame_presented();

// The glyph overflow flag: a glyph found no room in the atlas and was not drawn. The present-time
// start-up marks take it once per present ("text.complete" waits for a present without it).
void set_glyph_overflow();
bool take_glyph_overflow();

// Adds the nanoseconds from its construction to its end to a counter ("text.raster_ns").
class TraceTimer {
 public:
  explicit TraceTimer(std::string_view name) : name_(name), start_(std::chrono::steady_clock::now()) {}
  TraceTimer(const TraceTimer&) = delete;
  TraceTimer& operator=(const TraceTimer&) = delete;
  ~TraceTimer();

 private:
  std::string_view name_;
  TraceInstant start_;
};

// A copy of the registry, for tests and diagnostics.
struct TraceMarkEntry {
  std::string name;
  TraceInstant at;
};
struct TraceCountEntry {
  std::string name;
  uint64_t total;
};
struct TraceTextEntry {
  std::string name;
  std::string value;
};
struct TraceSnapshot {
  std::vector<TraceMarkEntry> marks;
  std::vector<TraceCountEntry> counts;
  std::vector<TraceTextEntry> texts;
};
TraceSnapshot trace_snapshot();

}  // namespace zarn
