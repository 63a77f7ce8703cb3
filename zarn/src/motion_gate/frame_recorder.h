#pragma once
// The gate's per-frame recorder: gives every element of a frame its identity (a track), appends
// one sample per identity, keeps parents, first texts and text histories, and stores the
// frame's painted values beside each sample.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "zarn/src/motion_gate/recording.h"

namespace zarn {

// One element of the frame as the recorder reads it; every element comes after its parent.
struct GateSnapshot {
  std::optional<size_t> parent;  // index into the same list
  std::string key;               // key path
  std::optional<std::string> text;  // what the screen shows (secure fields masked)
  std::string role;
  GateRect rect, visible;
  float offset_x = 0, offset_y = 0;
  float fill_alpha = 0;
  float opacity = 1, scale = 1;
  std::optional<double> phase;
  uint32_t instant_bits = 0;
  bool leaving = false;
  bool no_jerk = false, no_pop = false, held = false;
  bool second_text = false;  // its text goes to the second history
};

// The frame's painted values by (key path, leaving flag).
using PaintTable = std::map<std::pair<std::string, bool>, PaintSample>;

// Appends the frame; a missing table only leaves the paint records empty.
void gate_record_frame(GateRecording& recording, std::span<const GateSnapshot> snapshots, const PaintTable* paint_table);

}  // namespace zarn
