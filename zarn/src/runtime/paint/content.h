#pragma once
// The content of one painted element, appended after its box: a vector shape, a picture, and an
// icon or a text with everything drawn with it (selection and highlight boxes, span boxes, pills
// and inline pictures, the caret, placeholder, composition underlines, check marks, link marks
// and a streamed reveal). The paint build calls it once per painted element. What it reads of
// the runtime, what it keeps from frame to frame and what it hands back live in ContentPaint.
// UI thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/image/atlas.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/paint/content_input.h"
#include "zarn/src/runtime/paint/instance_stream.h"
#include "zarn/src/runtime/paint/text_boxes.h"
#include "zarn/src/runtime/paint/text_field.h"
#include "zarn/src/runtime/paint/text_glyph_memo.h"
#include "zarn/src/text/glyph_raster.h"

namespace zarn {

struct TextState;

// A byte range of one element's text.
struct ElementRange {
  uint64_t element = 0;
  uint64_t start = 0, end = 0;
};

// A text shown byte by byte as it streams in: when each byte became visible, and how long its
// fade lasts (seconds).
struct RevealState {
  std::vector<std::pair<uint32_t, double>> entries;  // byte index, reveal time; sorted
  float fade = 0;
};

// An element's content on its way from one place to another: the field it leaves keeps its
// decorations hidden, the element it lands on leaves its glyphs to the flight.
struct FlightCover {
  std::string source_path;   // key path of the element the flight leaves
  std::string carried_path;  // key path of the element whose glyphs the flight draws
  float extents[2] = {0, 0};
  float remaining = 0;  // the flight's remaining progress at the frame time
};

// Which link of an element's text the pointer is over, presses and keyboard focus is on.
struct LinkStates {
  std::optional<uint32_t> hovered, pressed, focused;
};

struct WakeUp {
  uint32_t tag = 0;
  double time = 0;        // runtime clock
  double frame_time = 0;
};

struct ContentPaint {
  // The frame, set before the paint build.
  std::span<const ElementRecord> elements;
  const motion::MotionScene* scene = nullptr;
  TextState* text = nullptr;
  ImageAtlas* images = nullptr;
  float device_scale = 1;
  bool linear_blend = false;
  double frame_time = 0;
  double clock = 0;  // the runtime clock
  bool animation_enabled = true;
  float animation_speed = 1;
  bool reduced_motion = false;
  bool selection_emphasis = true;  // the first colour pair of a selection style
  std::span<const FlightCover> flights;
  const std::unordered_map<uint64_t, RevealState>* reveals = nullptr;  // by node id
  // Node id → 1-based index into `clocks` of the element's own clock (seconds).
  const std::unordered_map<uint64_t, uint32_t>* clock_map = nullptr;
  std::span<const double> clocks;
  const std::unordered_map<uint32_t, LinkStates>* links = nullptr;  // by element index
  std::span<const ElementRange> selection;
  std::span<const ElementRange> highlights;
  bool record_atlas = false;  // the atlas references of filtered glyphs are recorded

  // Kept from frame to frame.
  FieldScrollMap field_scroll;
  std::vector<ElementRange> selection_ranges;  // what `selection` lends, refilled per paint
  std::unordered_map<uint32_t, LinkStates> link_table;  // what `links` points at
  // What the frame update fills `reveals`, `clock_map` and `clocks` from, for every paint.
  std::unordered_map<uint64_t, RevealState> reveal_states;
  std::unordered_map<uint64_t, uint32_t> reveal_clock_map;
  std::vector<double> reveal_clocks;
  TypingTracker typing;
  TextGlyphMemos text_memos;
  std::vector<uint64_t> atlas_areas;  // texels by atlas page, as a text memo notes its marks

  // Written while painting; the owner resets them per frame.
  bool needs_frame = false;
  bool raster_settling = false;  // content drawn at a stepped raster scale waits for the scale to rest
  std::optional<WakeUp> wake;
  std::vector<std::array<float, 3>> atlas_refs;  // atlas x, y, page

  // Emptied per text element, kept for their capacity.
  std::vector<TextBox> boxes;
  std::vector<GlyphDrawRecord> glyphs;
  std::vector<GlyphDrawRecord> spare_glyphs;
  std::vector<PillIconPlacement> pill_icons;
  std::vector<InlineImagePlacement> inline_images;
};

// The start of a frame's content painting: what the frame writes is emptied.
void content_paint_begin_frame(ContentPaint& cx);

// `glyph_count` advances by one for every glyph that reaches the instance writer.
void paint_element_content(ContentPaint& cx, InstanceStream& stream, uint64_t element, const ContentPaintInput& in,
                           uint64_t& glyph_count);

// Appends a finished record, noting its atlas texels first when they are sampled filtered and
// atlas references are recorded.
void push_content_instance(ContentPaint& cx, InstanceStream& stream, const Instance& instance);

}  // namespace zarn
