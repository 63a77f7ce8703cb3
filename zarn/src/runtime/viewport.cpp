#include "zarn/src/runtime/viewport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "zarn/src/runtime/commit_drive.h"
#include "zarn/src/runtime/layout_read/read_back.h"
#include "zarn/src/runtime/layout_read/read_check.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/glyph_cache.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

namespace {

bool same(float a, float b) { return a == b; }  // NaN is never the same

}  // namespace

bool runtime_set_viewport(Runtime& rt, float w, float h, float s) {
  BuildRequest& r = rt.request;
  if (r.auto_height && same(w, r.viewport_w) && same(s, r.scale)) {
    r.viewport_w = w;
    r.viewport_h = h;
    return false;
  }
  if (same(w, r.viewport_w) && same(h, r.viewport_h) && same(s, r.scale)) return false;
  // Glyphs prepared at the old scale are never drawn again: their buffers go now rather than
  // when the cache runs over its budget.
  if (!same(s, r.scale) && rt.build.text) glyph_cache_clear(rt.build.text->glyphs.glyph_cache);
  r.viewport_w = w;
  r.viewport_h = h;
  r.scale = s;
  // Motion is sampled at whole device pixels of at least one: a finer display only changes
  // what the scene samples when the clamped scale moves.
  const float pixel_scale = std::isnan(s) ? 1.0f : std::max(s, 1.0f);
  motion::MotionScene& scene = rt.commit.scene;
  if (pixel_scale != scene.pixel_scale) {
    scene.pixel_scale = pixel_scale;
    motion::scene_mark_all_dirty(scene);
  }
  rt.relayout_needed = true;
  // The next build may lay the previous table out again instead of running the view.
  rt.build.viewport_changed = 1;
  // The playground sizes its panels and stage from the window's size: a new size builds it.
  if (rt.playground_state) rt.rebuild_needed = true;
  return true;
}

bool window_geometry_sync(Runtime& rt, std::optional<std::array<int32_t, 2>> outer_position,
                          std::optional<std::array<float, 2>> inner_size) {
  WindowSideRequests& w = rt.window_requests;
  w.outer_position = outer_position;
  bool moved = false;
  if (outer_position) {
    const std::array<float, 2> at{float((*outer_position)[0]), float((*outer_position)[1])};
    if (rt.window_position != at) {
      // Elements that watch their place on the screen hear that the window moved.
      rt.window_position = at;
      LayoutReadBackView v = runtime_layout_read_back_view(rt, true);
      v.suspended = false;
      moved = layout_read_back(v);
    }
  }
  if (!inner_size) return moved;
  const auto& had = w.reported_size;
  if (had && same((*had)[0], (*inner_size)[0]) && same((*had)[1], (*inner_size)[1])) return moved;
  w.reported_size = inner_size;
  rt.reads_suspended = 0;
  return layout_read_back(runtime_layout_read_back_view(rt)) || moved;
}

std::array<float, 2> runtime_window_size(const Runtime& rt) {
  if (rt.window_size) return *rt.window_size;
  return {rt.request.viewport_w * rt.zoom, rt.request.viewport_h * rt.zoom};
}

BuildRequest runtime_build_request(Runtime& rt, bool commit_build) {
  BuildRequest req = rt.request;
  req.state = rt.state.object;
  req.zoom = rt.zoom;
  // The focused element's row is built even while it lies outside its list's window.
  if (const std::string* f = focused_key(rt.input.focus)) req.retained_key_path = *f;
  if (!rt.layout_reads.stored.empty()) {
    req.layout_reads = std::make_shared<const LayoutReadStore>(rt.layout_reads.stored);
    // The commit's own build starts from where the targets are now; the rebuilds that settle
    // its reads start from what the settling stored.
    if (commit_build) {
      req.layout_reads_refresh = [&rt] {
        layout_read_refresh(rt.layout_reads, rt.build.elements, read_back_inputs(rt),
                            layout_read_table_stamp(rt.build.elements, rt.commit.stamp));
        return std::make_shared<const LayoutReadStore>(rt.layout_reads.stored);
      };
    }
  }
  return req;
}

BuildOutput build_in_scope(Runtime& rt, BuildOptions options, bool fresh) {
  BuildRequest req = runtime_build_request(rt, !fresh);
  req.hint_a = options.relayout_only;
  req.hint_b = options.instant_level;
  BuildOutput out = fresh ? commit_build_tree(rt.build, req, 0) : commit_build_and_layout(rt.build, req);
  if (out.route != BuildRoute::Full) {
    // No view ran: what the views asked for last time still holds.
    out.zoom_request = rt.zoom;
    out.watches = layout_read_watches_clone(rt.layout_reads.watches);
  }
  return out;
}

float content_height_snap(float height, float zoom, float base_scale) {
  const double device = std::ceil(double(height) * double(zoom) * double(base_scale) - 0.001);
  return std::max(float(device / double(base_scale)), 1.0f);
}

float runtime_initial_state(Runtime& rt) {
  TurnEffects none;
  commit_drive(rt, none);
  const float height = rt.build.elements.empty() ? rt.request.viewport_h : rt.build.elements.front().rect[3];
  return content_height_snap(height, rt.zoom, rt.base_scale);
}

bool window_frame_insets_clear(Runtime& rt) {
  if (rt.titlebar_height == 0) return false;
  rt.titlebar_height = 0;
  rt.rebuild_needed = true;
  return true;
}

}  // namespace zarn
