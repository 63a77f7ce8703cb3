#pragma once
// The motion gate's part of a headless run: switched on by ZARN_MOTION_GATE (the report's
// path), it records every frame after it was drawn (the run's own entries, the elements and
// their painted values, the frame's raster) and, after the last frame, writes the report and
// what MOTION_GATE_DUMP and MOTION_GATE_SHEET ask for.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn/src/motion_gate/frame_recorder.h"
#include "zarn/src/motion_gate/recording.h"
#include "zarn/src/motion_gate/check/raster.h"
#include "zarn/src/instance/instance.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/text/glyph_map.h"

namespace zarn {

struct HeadlessGate {
  GateRecording recording;
  std::string report_path;
};

// The gate of a run when ZARN_MOTION_GATE is set (an empty value too).
std::optional<HeadlessGate> headless_gate_from_env(float width_pt, float height_pt, double fps);

// What the runner knows of the frame beside the runtime.
struct GateFrameFacts {
  bool script_applied = false;  // a script event reached the window before this frame's turn
  bool wants_frame = false;     // the frame turn asked for another frame
  float scale = 1;              // pixels per point
  const GlyphMap* glyph_map = nullptr;  // the window's rasterized glyphs
};

// What the raster pass needs of the window's glyphs: the vertical offset of every glyph drawn
// from its outline at a quarter-pixel phase, by its atlas position and page. The runtime keeps
// no glyphs drawn inset from their box.
RasterGlyphs gate_raster_glyphs(const GlyphMap& map);

// The frame's elements as the recorder reads them, in table order, leaving ones included.
std::vector<GateSnapshot> gate_snapshots(Runtime& rt);
// Their painted values by key path and leaving flag.
PaintTable gate_paint_table(Runtime& rt);

// Records the frame that was just drawn from `stream`. The run marks no loaded content and no
// end of motion: those come from callers that know them.
void gate_headless_frame(HeadlessGate& gate, Runtime& rt, std::span<const Instance> stream, const GateFrameFacts& facts);

// The gate run; a file that cannot be written ends the process with its line and status 2.
void gate_headless_finish(const HeadlessGate& gate);

}  // namespace zarn
