#pragma once
// The input level of a recording, for a live meter: 10 ms windows of the source's samples, an
// exponentially smoothed mean square (fast up, slow down) and a held peak that falls 20 dB/s.
#include <cstdint>

#include "zarn/src/recorder/fake.h"

namespace zarn {

inline constexpr float kSilentDb = -160;

struct MeterState {
  uint64_t metered = 0;  // sample position up to which windows were measured
  double smoothed = 0;   // mean square
  double peak_db = kSilentDb;
};

struct Levels {
  float peak_db = kSilentDb;
  float average_db = kSilentDb;
  bool operator==(const Levels&) const = default;
};

// Meters the whole windows from the last metered position (at most the last ten seconds) up to
// the elapsed time, and answers the levels, each clamped to -160..0 dB.
Levels meter_run(MeterState& meter, const OpenedSource& source, double elapsed);

// (average + 60) / 60 in 0..1, as a meter shows it.
float normalized_level(float average_db);

}  // namespace zarn
