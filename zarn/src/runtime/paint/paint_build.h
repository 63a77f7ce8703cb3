#pragma once
// The paint build: once per frame it walks a window's laid-out element table in paint order and
// rewrites the frame's instance stream, with the per-element paint state, clip scopes, pixel
// snapping, layer scopes, boxes, shadows and content. Everything the build reads comes in
// `PaintInputs`; everything it keeps or hands on (the stream, the per-element tables, the snap
// state) lives in `PaintBuildState`, which the runtime owns across frames.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn-base/src/id_index.h"
#include "zarn-motion/src/looping.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/elements/unseen_fields.h"
#include "zarn/src/runtime/records/hit_regions.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/paint/content.h"
#include "zarn/src/runtime/paint/cache_layer.h"
#include "zarn/src/runtime/paint/content_input.h"
#include "zarn/src/runtime/paint/instance_stream.h"
#include "zarn/src/runtime/paint/layer_scopes.h"
#include "zarn/src/runtime/paint/paint_state.h"
#include "zarn/src/runtime/paint/pixel_snap.h"
#include "zarn/src/runtime/paint/surfaces.h"
#include "zarn/src/video/player.h"

namespace zarn {

struct ScrollRuntime;
struct ScrollTables;

// An element travelling from where it was to where it is (state 0 empty, 1 running, 2 done).
struct TravelEntry {
  uint8_t state = 0;
  Point last;
  double time = 0;
  uint64_t owner = 0;
  uint64_t node = 0;
  Point start;
  Point velocity;
};

// The displacement that keeps a travelling element where its travel has brought it: the rest of
// the way back to its start, by the node's presented travel value. Updates the entry's velocity.
Point travel_offset(std::span<TravelEntry> entries, const motion::MotionScene& scene, double now, uint64_t node,
                    Point position);

// Facts about the whole element table that decide how the walk orders itself.
struct PaintTreeFlags {
  bool hover_progress = false;  // some element tracks its children's fractional opacity
  bool detached = false;        // some element paints apart from its ancestors' layers
  bool paint_order_values = false;
  // Whether the two below hold for the table (the commit's summary says so); else the build
  // looks them up itself, as the caller may change the table after working out the flags above.
  bool known = false;
  bool cache_layers = false;  // some element paints through a cached layer
  bool maybe_sticky = true;   // false: no element has a sticky setting
};
PaintTreeFlags paint_tree_flags(std::span<const ElementRecord> elements);

struct PaintInputs {
  std::span<const ElementRecord> elements;
  std::span<const uint32_t> paint_order;  // empty = index order
  const motion::MotionScene* scene = nullptr;
  float device_scale = 1;
  float viewport_w = 0, viewport_h = 0;  // logical px
  // Colours reach the renderers sRGB-encoded and blend as stored: the renderer's and the CPU
  // painter's flag of the same name.
  bool linear_blend = false;
  double frame_time = 0;
  bool gpu_springs = false;
  std::span<const uint32_t> spring_ids;  // per element; shorter = 0
  bool dark = false;
  const FocusState* focus = nullptr;  // the box tints follow it
  bool show_focusable = false;        // every focusable element shows that it is
  std::span<const uint8_t> focus_marks;  // per element, kFocusMark bits; shorter: none
  std::optional<float> window_scroll;
  bool reduced_motion = false;
  const motion::LoopMap* loops = nullptr;
  double clock = 0;            // the runtime clock (s): loop wake-ups are scheduled on it
  float animation_speed = 1;   // animation time per runtime time; 0 or less: loops wake nothing
  std::span<const uint64_t> flights;  // node ids flying to a new rectangle, sorted
  std::span<TravelEntry> travel;
  bool additive_blending = false;
  std::span<const uint8_t> additive;  // per element
  bool rescale_off = false;
  PaintTreeFlags tree;
  // The layer cache: the commit generation that stamps entries, this frame's exit mask (per
  // element; shorter: none leaving), the keys texts fly to, and whether materials are live.
  uint64_t commit_generation = 0;
  std::span<const uint8_t> exit_mask;
  std::span<const std::string> text_flight_keys;
  bool live_material = false;
  WindowWake video_wake;  // wakes the window when a video it shows has a new frame
  // What the content painter reads and keeps (text, pictures, icons, shapes); none: the build
  // paints boxes only. Its element table is `elements`.
  ContentPaint* content = nullptr;
  // The viewports' scroll states (paint keeps its painted offsets in them) and what scrolling
  // reads of the table; none: nothing is scrolled.
  ScrollRuntime* scroll = nullptr;
  const ScrollTables* scroll_tables = nullptr;
  // Every element through every step, even one whose place lies off the window: the shortcut
  // for those writes the same tables, and this is what it is checked against.
  bool full_walk = false;
  // What lets the short way leave whole runs of elements off the window as the last frame left
  // them: the records that changed since the table it painted (under `commit_generation`), and
  // the element of each node. Either none: every element is looked at.
  const UnseenChanges* record_changes = nullptr;
  const IdIndex* element_of_node = nullptr;
};

// The scale an element was last seen at, for telling a scale that just changed.
struct ScaleMemory {
  float value = 1;
  double changed_at = 0;
  bool changed = false;
  uint32_t frame = 0;
};

struct PaintBuildState {
  InstanceStream stream;
  std::vector<PaintNodeState> states;
  std::vector<ClipScope> clip_scopes;
  std::vector<Vec4> bounds;         // x, y, w, h, logical px, through the clip scopes
  std::vector<float> scales;        // accumulated scale where the content is not fitted
  std::vector<uint8_t> visible;
  std::vector<Vec4> scoped_rects;   // painted rect (device edges) in its clip scope
  std::vector<uint8_t> opacity_mask;  // children's fractional opacity, when tracked
  std::vector<float> group_hover;
  std::vector<uint64_t> painted_nodes;
  std::vector<ScopeStackEntry> scope_stack;  // kept for its capacity
  PixelSnapState snap;
  std::unordered_map<uint64_t, ScaleMemory> scale_memory;
  uint32_t frame = 0;
  bool request_frame = false;  // a scale changed within the last 0.1 s
  // Loop wake-ups of the elements on screen: a loop that runs needs every frame, one that starts
  // later wakes the window then (runtime seconds, the earliest of the frame).
  bool continuous_frames = false;
  std::optional<double> next_wake;
  uint64_t glyph_count = 0;
  // The focused field whose caret the input method follows, the first the walk met this frame,
  // and the area the frame update worked out for it (window logical px).
  std::optional<uint32_t> ime_element;
  std::optional<std::array<float, 4>> ime_area;
  // Elements a pointer can reach, in paint order, before the runtime's exit and modal tests.
  std::vector<HitRegion> hit_regions;
  std::vector<HelpRegion> help_regions;  // elements with a tooltip, in paint order
  // The layer cache: an entry per cached element (kept across frames), the cache scope open
  // now, the per-frame tables of cache subtrees and the claims written this frame.
  LayerCacheMap layer_cache;
  std::optional<CacheLayerRequest> cache_request;
  std::vector<uint8_t> cache_inside, cache_dynamic;
  uint32_t cache_claims = 0;
  std::vector<MaterialRegion> materials;
  // The fold of every shown video frame, this frame's and the last one's; changed when they differ.
  uint64_t video_key = 0, last_video_key = 0;
  bool video_changed = false;
  std::vector<float> sticky;  // per element: how far its sticky setting pushed it (logical px)
  bool sticky_written = true;  // some entry of `sticky` may be other than 0
  // The short way for elements off the window writes the same entries frame after frame. Each
  // element notes what its entries were last written from, so that entries it would write the
  // same are left as they are: the kept start its state is a copy of, and the kept start,
  // motion rect and laid-out size its bounds, rect, scale and visibility come from (0: none).
  struct UnseenNote {
    uint32_t state_from = 0;
    uint32_t start = 0;
    std::array<uint64_t, 3> geometry{};  // the bits of the motion rect, then of the laid-out size
  };
  std::vector<UnseenNote> unseen_notes;
  std::vector<PaintNodeState> unseen_kept_starts;
  // The elements whose state, bounds or visibility this frame wrote, in table order; the others
  // hold what the last frame left them. Empty with `all_written`: any entry may have changed.
  std::vector<uint32_t> written;
  bool all_written = true;
  uint32_t unseen_kept_epoch = 0;
  // The window and device scale the notes' geometry was worked out for.
  Vec4 unseen_window{};
  float unseen_scale = 0;
  // Runs of elements the last frame's short way wrote, in table order, each inside the subtree of
  // its first element's parent, with the kept start that parent handed its children. A run whose
  // records, nodes and parent's start are as they were then would be written the same again.
  struct QuietRun {
    uint32_t begin = 0, end = 0;
    uint32_t parent = 0;
    uint32_t start = 0;
  };
  std::vector<QuietRun> quiet_runs, quiet_next;
  bool quiet_valid = false;  // the runs hold for the frame, table stamp and scene serial below
  uint32_t quiet_frame = 0;
  uint64_t quiet_stamp = 0, quiet_serial = 0;
  std::optional<std::string> quiet_focus;
  std::vector<uint32_t> quiet_changes;  // the elements changed since, sorted
};

// Rebuilds `out.stream` from the element table. Answers whether another frame is needed now: a
// scale changed a moment ago, or a loop on screen runs (`next_wake` says when a waiting one starts).
bool paint_build(const PaintInputs& in, PaintBuildState& out);

}  // namespace zarn
