#pragma once
// Internal to the paint build, not part of its interface: the walk over the element table and
// what it works out for one element on its way.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zarn-motion/src/scene/records.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/scroll/viewport_paint.h"

namespace zarn {

// Loops whose sample is a one-dimensional value also fade the element; offset loops move it and
// a spin turns its icon.
inline bool loop_scales_opacity(const motion::LoopState& loop) {
  return std::holds_alternative<motion::LoopPulse>(loop.curve) ||
         std::holds_alternative<motion::LoopKeyframes>(loop.curve) ||
         std::holds_alternative<motion::LoopSequence>(loop.curve);
}

// The record's opacity reaches the walk as the scene node's presented opacity (the commit
// animates it); records carry no second, static opacity of their style.
inline float style_opacity(const ElementRecord&) { return 1.0f; }

// One element on its way through the walk. Rects are device-pixel edges.
struct ElementPaint {
  uint32_t index = 0;
  const ElementRecord* rec = nullptr;
  motion::NodeOutput node;
  std::bitset<96> tracks;  // the properties its node has tracks of
  PaintNodeState st;  // the working state, written back for the children at the end
  bool in_flight = false;
  bool travelling = false;
  bool detached = false;
  bool has_children = false;

  // Opacity.
  float own = 1;        // own opacity, the style's included
  float presented = 1;  // presented opacity, for the children's opacity factor
  float effective = 1;  // clamp(lane 1 × own before the style's)
  float unlooped = 1;   // the same before its loop's sample
  bool additive = false;       // marked itself
  bool additive_near = false;  // marked itself or its parent
  bool hover_effect = false;
  float hover_value = 0;

  // Scale and geometry.
  float own_scale = 1;
  float acc = 1;  // accumulated scale
  float child_scale = 1;
  Point child_from, child_to;
  Point pivot;  // device px
  float acc_blur = 0;
  float blur_extent = 0;  // device px
  bool content_fit = false;
  float content_scale = 1;
  Point content_offset;
  Vec4 rect;  // snapped, in the element's clip scope
  float width = 0, height = 0;
  bool visible = false;
  CornerRadii radii{};  // the box's, device px, negative when continuous
  bool continuous = false;

  // Scopes.
  std::optional<RoundedClip> own_rounded;
  ClipSet children_clip;
  bool group = false;       // opened a group layer, or needed one while scopes were suppressed
  bool backdrop = false;    // pushed a backdrop-blur record
  float backdrop_radius = 0;
  float paint_opacity = 1;  // multiplies the element's own colours
  std::optional<CacheLayerRequest> cache;  // opens a cache scope at its group step
  std::optional<uint32_t> wrapped_slot;    // its effect slot, in a scope of its own
  uint32_t first_record = 0;
  uint32_t first_video = 0;  // the stream's video entries from here on are its own
};

// How far a sticky element may travel: its viewport's visible range (narrowed by clipping
// elements in between) and its parent's content box, in logical px as painted.
struct StickySpan {
  StickyLimits limits;
  std::optional<uint32_t> viewport;  // none: nothing scrolls along its edge
};

struct Walk {
  const PaintInputs& in;
  PaintBuildState& out;
  const motion::MotionScene& scene;
  InstanceStream& stream;
  float ds = 1;
  Vec4 window{};  // device px edges
  bool use_order = false;
  uint32_t backdrops = 0;
  // Rows of virtual stacks as their heights animate: how far each is moved down by the rows
  // above it, and its height while it moves (-1: as laid out). Empty without moving rows.
  std::vector<float> growth_offset{}, growth_extent{};
  bool any_sticky = false;  // some element has a sticky setting: headers may fade what passes under
  bool cache_layers = false;  // some element paints through a cached layer
  bool unseen_shortcut = false;  // plain elements off the window may skip the drawing steps
  // What the parents of skipped elements hand their plain children, down the current branch;
  // any full step clears it.
  struct UnseenStart {
    Vec4 clip, window, clip_window;  // grown by the visibility margin
    PaintNodeState child;
    bool plain_parent = false;  // the parent's state leaves its plain children as they lie
    // What the children of an element that took `child` as it stands start from: in a column
    // of plain rows every row hands its children the same, worked out for the first.
    uint32_t next = kNoStart;
    uint32_t kept = 0;  // the equal entry of the kept starts, as the notes name it
  };
  static constexpr uint32_t kNoStart = UINT32_MAX;
  struct UnseenParent {
    uint32_t index = 0;
    uint32_t start = 0;  // into unseen_starts
  };
  std::vector<UnseenParent> unseen_parents{};
  std::vector<UnseenStart> unseen_starts{};
  // The last element the short way wrote as its parent's plain child, and from which start.
  uint32_t plain_element = UINT32_MAX, plain_start = 0;
  // The last laid-out sizes the short way put on the device grid with their grid sizes, and the
  // last left and right edges with their snapped edges and logical left and width: rows of a
  // column and their labels share them, two by two.
  struct GridSeen {
    uint64_t key = 0;  // the bits of the two values
    std::array<float, 4> grid{};
    bool known = false;
  };
  std::array<GridSeen, 2> sizes_seen{}, edges_seen{};
  uint8_t sizes_next = 0, edges_next = 0;  // the entry the next miss replaces
  const std::string* focus_key = nullptr;  // the focused key path, looked up once a frame
  // Whether some node has a track that scales or moves it, or one of hover: without, the short
  // way asks no node for its tracks.
  bool moving_tracks = true, hover_tracks = true;
  bool any_loops = false;  // the loop map names some node
  uint32_t next_scene_slot = 0;  // where the next element's scene node likely sits
  // An element's running clip from before it cut the rows under its stuck header.
  std::vector<std::pair<uint32_t, ClipSet>> saved_clip_tops{};
  const motion::NodeOutput* scene_node_output(uint64_t node) const;

  PaintNodeState root_state;  // what a root starts from, and a table entry before its visit

  // The last frame's runs of the short way, left as they are where nothing they read changed.
  bool quiet_record = false;  // this frame notes its runs for the next
  bool quiet_broken = false;  // the kept starts' ids began again: the runs noted name old ones
  bool quiet_known = false;   // the changes since the last frame's table and scene are known
  size_t quiet_run = 0, quiet_change = 0;  // cursors into the runs and the changes
  uint32_t quiet_from = UINT32_MAX;        // no run begins before it
  void quiet_prepare();
  bool quiet_changes_since();
  // The end of the run left as it is from element `i`, or `i`.
  uint32_t quiet_skip(uint32_t i);
  void quiet_note(uint32_t begin, uint32_t end, uint32_t parent, uint32_t start);
  void quiet_finish();

  void prepare();
  // In table order: sets element `e`'s entries to their starting values before its full steps.
  void start_entries(uint32_t e);
  // Whether element `e` has its entries of this frame while the walk is at element `current`.
  bool visited(uint32_t e, uint32_t current) const;
  void hover_progress_pass();
  bool choose_order() const;
  uint32_t element_at(uint32_t position) const;
  // Starts the memory reads of element `e`, `distance` places ahead of the walk.
  void fetch_ahead(uint32_t e, uint32_t distance) const;
  // Nodes sit in the scene in the order they entered, mostly the table's: the slot after the last
  // one found is tried before the index.
  std::optional<uint32_t> scene_slot(uint64_t node) {
    if (next_scene_slot < scene.nodes.size()) {
      const motion::SceneNode& n = scene.nodes[next_scene_slot];
      if (n.alive && n.id == motion::NodeId{node}) return next_scene_slot++;
    }
    return scene_slot_indexed(node);
  }
  std::optional<uint32_t> scene_slot_indexed(uint64_t node);
  void visit(uint32_t position);
  // The steps of an element the short way leaves to them.
  void visit_steps(uint32_t e, uint32_t position, bool detached);
  void close_scopes_for(uint32_t e, bool detached);
  void end_scope(const ScopeStackEntry& entry);
  void finish();

  // The element's own state and geometry.
  bool start_element(ElementPaint& ep, uint32_t position);
  void anchored_placement(ElementPaint& ep);
  void clip_source(ElementPaint& ep);
  void opacity(ElementPaint& ep);
  void scale_factors(ElementPaint& ep);
  void geometry(ElementPaint& ep);
  void own_clip(ElementPaint& ep);
  void loop_wake(const ElementPaint& ep);
  void write_back(ElementPaint& ep);
  // An element off the window that draws and registers nothing: writes its tables as the full
  // steps would and answers true; false when it needs the full steps.
  bool unseen_element(uint32_t e);
  // The start of the plain children of `parent_index`, whose state is `parent`.
  uint32_t unseen_start_of(uint32_t parent_index, const PaintNodeState& parent);
  // The same through the starts of the parents open down the branch, the walk being at a child.
  uint32_t unseen_parent_start(uint32_t parent_index);
  void unseen_reset();
  // The id under which the states kept across frames hold a start equal to `child`.
  uint32_t unseen_kept_id(const PaintNodeState& child);

  // The layer cache.
  void cache_prepare();
  bool element_dynamic(uint32_t e) const;
  bool scroll_moving(uint64_t node) const;
  bool reveal_running(uint64_t node) const;
  bool loop_active(uint64_t node) const;
  Vec4 cache_extent(const ElementPaint& ep, float scale) const;
  void cache_open_check(ElementPaint& ep);
  CacheHashFrame cache_hash_frame() const;

  // Materials, videos and effect slots.
  bool paint_material(const ElementPaint& ep);  // whether the region was registered
  void fold_video_key(const ElementPaint& ep);
  void paint_video(const ElementPaint& ep, const Vec4& clip, const UVec4& fade);
  void paint_effect(ElementPaint& ep, const Vec4& clip, const UVec4& fade);
  void clear_wrapped_slot(const ElementPaint& ep);

  // Layer scopes.
  uint64_t push_scope(uint32_t element, const Instance& begin);
  void reopen_ancestor_scopes(const ElementPaint& ep);
  void open_turn_scope(ElementPaint& ep, const ClipScope& scope);
  void own_rounded_clip(ElementPaint& ep);
  void children_clip(ElementPaint& ep);
  void open_scopes(ElementPaint& ep);
  void widen_scopes_for_video(const ElementPaint& ep);
  bool needs_group(const ElementPaint& ep) const;
  uint32_t piece_count(const ElementPaint& ep) const;

  // Records.
  void paint_box(ElementPaint& ep);
  void paint_ring(const ElementPaint& ep);
  void paint_content(const ElementPaint& ep);
  void finish_records(const ElementPaint& ep);
  // A one-line field's content box (device px edges); none for other elements.
  std::optional<Vec4> field_glyph_clip(const ElementPaint& ep);
  void hit_region(const ElementPaint& ep);

  // Scrolling: the push of a sticky element, and what a scroll viewport hands its children.
  void growth_rows();
  StickySpan sticky_span_for_paint(uint32_t e, uint8_t edge) const;
  void sticky_placement(ElementPaint& ep);
  // How far a top header still shows its content while the next top header pushes it out.
  float push_out_factor(const ElementPaint& ep, const StickySetting& s, float top) const;
  void scroll_viewport(ElementPaint& ep);
  void viewport_fades(ElementPaint& ep, const ScrollFadeSetting& fs,
                      const std::array<std::optional<double>, 4>& beyond);
  void sticky_header_fade(ElementPaint& ep);
  // The fade (device px) and the edge it ramps from that reach edge `i` of a sticky element from
  // around its viewport `stop` and from the elements in between; `running`: of the running clip,
  // else of the element clip.
  std::pair<float, float> edge_value_inherited(const ElementPaint& ep, uint32_t stop, int i, bool running) const;

  // The node's presented values, looked up only for properties it has tracks of.
  std::optional<float> value(const ElementPaint& ep, motion::PropId p) const;
  Color colour(const ElementPaint& ep, motion::PropId p, Color fallback) const;
  bool live(const ElementPaint& ep, motion::PropId p) const;
  static bool has_track(const ElementPaint& ep, motion::PropId p) {
    return motion::raw(p) < ep.tracks.size() && ep.tracks.test(motion::raw(p));
  }

  bool in_flights(uint64_t node) const;
  void ime_note(uint32_t e);
  void ime_anchor_note(const ElementPaint& ep);
  // The focused element's key path, and whether focus shows: by its ring, or highlighted.
  const std::string* focused_key() const;
  bool focus_visible() const { return in.focus && in.focus->visible; }
  bool focus_shown() const;
  // The element is focused, or holds the focused element: the focused key continues with "/".
  bool focused_here(const ElementRecord& rec) const {
    return focus_key && key_path_at_or_under(*focus_key, rec.key_path);
  }
};

}  // namespace zarn
