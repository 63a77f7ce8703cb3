/*
 * Draws a vertical bar for each visible element whose content overflows, at the right edge of its
 * rectangle. Geometry is worked out in logical units and scaled to device pixels at the end.
 * Unless bars are shown always, a view gets one just while it scrolls, and a deadline then brings
 * one more frame to clear it.
 */
#include "zarn/src/runtime/scroll_bars_paint.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/runtime/elements/deadlines.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/paint/plain_box.h"
#include "zarn/src/runtime/paint/premultiply.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

constexpr float kBarWidth = 5;      // points
constexpr float kBarInset = 2;      // from the view's edges
constexpr float kBarMinLength = 24;
constexpr uint8_t kBarsAlways = 2;
constexpr double kBarLinger = 0.05;  // s: the frame that takes a resting view's bar away

}  // namespace

void scroll_bars_paint(Runtime& rt) {
  PaintBuildState* paint = rt.painting.paint.get();
  if (!paint) return;
  const uint8_t mode = rt.request.scroll_bar_mode;
  const float s = rt.request.scale > 0 ? rt.request.scale : 1.0f;
  const Color ink = rt.request.dark ? Color{1, 1, 1, 0.35f} : Color{0, 0, 0, 0.35f};
  const Vec4 fill = premultiply_color(ink, rt.painting.linear_blend, 1);
  bool lingering = false;
  for (const ElementRecord& r : rt.build.elements) {
    if (r.hidden || r.layout_node == kNoLayoutNode) continue;
    auto it = rt.build.scroll.states.find(r.node_id);
    if (it == rt.build.scroll.states.end()) continue;
    const ScrollState& st = it->second;
    // Written so that a NaN limit also skips the view.
    if (!(st.max_offset > 0.5)) continue;
    const bool scrolling = st.motion_moved || st.mode.core.moving || st.mode.core.input_moved || st.x_animating;
    if (mode != kBarsAlways && !scrolling) continue;
    // Set before the track check, so a scrolling view too short for a bar still asks for the extra
    // frame.
    lingering = lingering || scrolling;
    const float x1 = r.abs_rect[2], y0 = r.abs_rect[1], h = r.abs_rect[3] - r.abs_rect[1];
    const float track = h - 2 * kBarInset;
    // Also keeps the clamp below valid, whose upper bound must not be under its lower one.
    if (!(track > kBarMinLength)) continue;
    // For h = 400 and max_offset = 1200 the track is 396 and the bar 396 * 400 / 1600 = 99 long.
    // At offset 600 it starts half of the remaining 297 down the track, at 148.5.
    const float length = std::clamp(float(track * h / (h + st.max_offset)), kBarMinLength, track);
    const float at = float(std::clamp(st.offset / st.max_offset, 0.0, 1.0)) * (track - length);
    const Vec4 rect{std::round((x1 - kBarInset - kBarWidth) * s), std::round((y0 + kBarInset + at) * s),
                    std::round(kBarWidth * s), std::round(length * s)};
    instance_stream_push(paint->stream, plain_box_instance(rect, fill, kUnboundedClip, EdgeFades{}, kBarWidth * s / 2));
  }
  if (lingering && mode != kBarsAlways) deadline_insert(rt.deadlines, rt.now + kBarLinger);
}

}  // namespace zarn
