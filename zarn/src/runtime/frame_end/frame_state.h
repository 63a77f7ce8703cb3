#pragma once
// What the frame update keeps across frames: the paint build's state and the paint order, the
// per-frame steps, the memory of the reports it made and the rewind tape it records into.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zarn/src/rewind/tape.h"
#include "zarn/src/runtime/layout_read/layout_read.h"
#include "zarn/src/runtime/frame_end/drop_stale.h"
#include "zarn/src/runtime/frame_end/reports.h"
#include "zarn/src/text/glyph_raster.h"

namespace zarn {

struct PaintBuildState;
struct ContentPaint;
struct ImageAtlas;
struct FlightCover;

struct FrameUpdateState {
  FrameUpdateState();
  ~FrameUpdateState();
  FrameUpdateState(const FrameUpdateState&) = delete;
  FrameUpdateState& operator=(const FrameUpdateState&) = delete;

  std::unique_ptr<PaintBuildState> paint;  // apart: the paint headers stay out of the runtime's
  // What element content (texts, pictures, icons) is painted with, when the runtime has a text
  // context: the content painter's state and the image atlas paint packs pictures into.
  std::unique_ptr<ContentPaint> content;
  std::unique_ptr<ImageAtlas> images;
  // The renderer's flag of the same name: colours reach it sRGB-encoded and blend as stored.
  bool linear_blend = false;
  // Every element takes every step of the paint walk, off the window too: what the short way
  // for unseen elements is checked against.
  bool full_paint_walk = false;
  std::vector<uint32_t> paint_order;  // empty: document order
  bool has_top_layer = false;
  bool has_z_order = false;
  ElementRemap element_remap;  // of the last drop, until the next commit
  float frame_step = 0;         // this frame's animation step, catch-up included
  double frame_motion_step = 0;
  std::unordered_map<uint64_t, bool> visible;  // node id -> visible, last frame
  std::unordered_map<uint64_t, DrawnLayoutMemory> drawn;  // node id -> rectangles last reported
  LayoutReadTable layout_read;  // node id -> layout rectangle last reported to its handler
  // Whether some element has a layout handler, as of the commit stamp it was looked up for.
  std::optional<uint64_t> layout_handlers_stamp;
  bool layout_handlers = false;
  // The same for the rectangles on the screen (the window's corner and scale applied).
  LayoutReadTable window_layout_read;
  std::optional<uint64_t> window_layout_handlers_stamp;
  bool window_layout_handlers = false;
  std::shared_ptr<RewindTape> rewind_tape;
  std::optional<uint64_t> modal_stamp;        // the table stamp the modal scope flags describe
  std::optional<uint64_t> paint_order_stamp;  // the table stamp `paint_order` was built for
  // What the last paint left per element, for the commit and input: opacity and rectangle
  // (x, y, w, h, window logical px).
  std::vector<float> painted_opacity;
  std::vector<std::array<float, 4>> painted_rects;
  std::optional<uint32_t> painted_tables_frame;  // the paint frame the painted tables were copied from
  uint64_t frames = 0;
  uint64_t paints = 0;  // paint builds run; a frame with nothing new keeps the last stream
  bool painted = false;
  bool paint_again = false;  // the last paint asked for another frame
  uint64_t paint_word = 0;   // what the last paint read besides the scene
  // Text flights: the texts the painter leaves to them this frame, whether the stream ends with
  // flight instances, and the glyph scratch list of their drawing.
  std::vector<FlightCover> flight_covers;
  bool flights_painted = false;
  std::vector<GlyphDrawRecord> flight_glyphs;
  // What a video the window shows calls when it has a new frame: the runtime's notifier.
  std::shared_ptr<const std::function<void()>> video_wake;
};

}  // namespace zarn
