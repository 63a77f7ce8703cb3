#pragma once
// What every series check reads besides the recording, derived once before they run: script
// frames, parents, frame windows, per-track movement, the looping tracks, and the frames at
// which tracks mount and vanish.
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <vector>

#include "zarn/src/motion_gate/recording.h"

namespace zarn {

struct SeriesIndex {
  std::vector<uint64_t> script_frames;  // recording order, not deduplicated
  std::set<size_t> parents;             // tracks that are some track's parent
  uint64_t half_second = 0, quarter_second = 0;
  std::vector<uint64_t> moved_frames;                // per track
  std::map<size_t, std::set<uint64_t>> child_moves;  // per parent track
  std::set<size_t> looping;                          // repeating animations and their descendants
  // Per frame, the top-most tracks that mount or vanish there, in track order.
  std::map<uint64_t, std::vector<size_t>> mounts, vanishes;
};

SeriesIndex series_index(const GateRecording& rec);

// Whether the motion of the samples turns back more than three times on one channel (opacity,
// then x, y, w, h), reversals within half a second after a script event not counted.
bool oscillates(std::span<const Sample> samples, std::span<const uint64_t> script_frames, uint64_t half_second);

// Whether `ancestor` is on the track's chain of parents (the track itself excluded).
bool track_has_ancestor(const GateRecording& rec, size_t track, size_t ancestor);

}  // namespace zarn
