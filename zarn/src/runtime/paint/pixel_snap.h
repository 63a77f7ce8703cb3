#pragma once
// Pixel snapping: boxes at rest land on whole device pixels, centred children stay centred in
// their snapped parents, and boxes in motion move smoothly instead of jumping pixel by pixel.
// One state per runtime: this frame's motion records, a cache of snap decisions for elements
// snapped with motion offsets, and the movement history of tracked elements. Entries unused for
// 120 frames are dropped. Everything is in device pixels; rects are edges (x0, y0, x1, y1).
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zarn/src/runtime/records/paint_node_state.h"

namespace zarn {

struct SnapResult {
  SnapEdges rect{};
  SnapFrame frame;
};

// The part of a rect's position that is a motion offset, and the identity of that motion.
struct SnapOffsets {
  SnapEdges offset{};
  SnapEdges ref_rect{};
  float weight = 1.0f;
};

// x' = scale_x · x + offset_x, y' = scale_y · y + offset_y.
struct GhostMap {
  float scale_x = 1, offset_x = 0, scale_y = 1, offset_y = 0;
};

struct SnapRecord {
  GhostMap ghost_a;
  float weight_a = 0;
  GhostMap ghost_b;
  float weight_b = 0;
  std::array<float, 2> origin{};
  float settle = 1;     // 0 moving .. 1 at rest
  float sharpness = 1;  // 1 when the rect and its unscaled rect agree within 1/16 px
};

struct SnapCacheEntry {
  SnapEdges ref_rect{};
  float weight = 0;
  SnapEdges base_local{};
  SnapEdges start_correction{};
  SnapEdges correction{};
  SnapEdges offset{};
  SnapEdges parent_ratio{};
  SnapEdges parent_quantised{};
  uint32_t frame = 0;
};

struct SnapTrack {
  bool at_rest = true;
  double moved_at = 0;
  SnapEdges last_rect{};
  SnapEdges ghost_a_rect{};
  float ghost_a_weight = 0;
  SnapEdges ghost_b_rect{};
  float ghost_b_weight = 0;
  uint32_t frame = 0;
};

struct PixelSnapState {
  std::vector<SnapRecord> records;  // this frame's; addressed 1-based
  std::unordered_map<uint64_t, SnapCacheEntry> cache;
  std::unordered_map<uint64_t, SnapTrack> tracks;
  double now = 0;
  std::array<float, 2> extent{};  // viewport, device pixels
  uint32_t frame = 0;
  bool needs_frame = false;  // a snapped element still converges visibly
};

// Entries not used for this many frames are dropped.
inline constexpr uint32_t kSnapStaleFrames = 120;

void pixel_snap_begin_frame(PixelSnapState& s, std::array<float, 2> extent, double now);

// Records the movement of a tracked element; answers the 1-based index of its record.
uint32_t pixel_snap_track(PixelSnapState& s, uint64_t key, const SnapEdges& rect, const SnapEdges& unscaled,
                          std::array<float, 2> origin, bool instant);

SnapResult snap_rect(PixelSnapState& s, uint64_t key, const SnapEdges& rect, std::array<float, 2> origin,
                     const SnapFrame& parent);

// The offset-aware path; the result's frame tag is 1.
SnapResult snap_rect_with_offsets(PixelSnapState& s, uint64_t key, const SnapOffsets& m, const SnapEdges& rect,
                                  std::array<float, 2> origin, const SnapFrame& parent);

// `scale` is the element's accumulated scale; `record` its own or inherited record (0 = none).
SnapResult snap_element_rect(PixelSnapState& s, uint64_t key, const std::optional<SnapOffsets>& m,
                             const SnapEdges& rect, const SnapEdges& unscaled, std::array<float, 2> origin,
                             float scale, uint32_t record, const SnapFrame& parent);

// A child centred in its parent keeps equal margins on both sides of this axis (0 = x, 1 = y).
// `parent_quantised` and `parent_snapped` are the parent frame's; start and end are local.
std::optional<std::array<float, 2>> snap_centred_span(const SnapEdges& parent_quantised,
                                                      const SnapEdges& parent_snapped, int axis, float start,
                                                      float end);

// round(c · 64) / 64, halves away from zero.
float snap_quantise(float c);

}  // namespace zarn
