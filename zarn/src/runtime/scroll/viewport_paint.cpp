/*
 * Computes what a scroll viewport shows at paint time: the fade at its edges, the offset snapped
 * to the device grid, the place of a viewport that follows its end, and the push on sticky
 * elements. `bottom_paint_state` and `painted_at_end` both use `element_offset_in_viewport` to
 * allow for a bottom child drawn away from its laid-out place. Only `painted_scroll_offset` keeps
 * state between calls, in the caller's memo.
 */
#include "zarn/src/runtime/scroll/viewport_paint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn-base/src/number_text.h"
#include "zarn/src/runtime/scroll/bottom.h"

namespace zarn {

namespace {

constexpr float kDefaultRamp = 15.0f;
constexpr double kNoRecord = std::numeric_limits<double>::infinity();

// The lesser of two, the first when the second is not a number.
double min_first(double a, double b) { return std::isnan(b) ? a : std::min(a, b); }

float finite_distance(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

EdgeFade edge_fade(const EdgeFadeSpec& spec, float width, double distance, float rate) {
  EdgeFade f;
  if (spec.fixed) {
    // With a width of 32 and a rate of 2, a distance of 10 gives a fade of 20, and 16 or more
    // gives the full 32.
    const float grown = float(std::max(distance, 0.0)) * rate;
    f.width = std::isnan(grown) ? width : std::min(width, grown);
  } else {
    const float ramp = spec.ramp > 0.0f ? spec.ramp : kDefaultRamp;
    const float x = std::clamp(float(distance / double(ramp)), 0.0f, 1.0f);
    // Written as negations so that a NaN width or distance also ends here.
    if (!(width > 0.0f) || !(x > 0.0f)) return {};  // no distance at all: no fade
    if (x >= 0.99999997f) {
      f.width = width;
    } else {
      float e = 0;
      if (spec.linear) {
        // A linear `x` of 0.6 gives `e` 0.4, so a width of 30 becomes 30 / 0.6 = 50. The cap of
        // 0.995 holds the divisor at 0.005 or more.
        e = std::min(1.0f - x, 0.995f);
      } else {
        // The inverse of the smoothstep curve, taken at `1 - x`: halfway along the ramp `e` is 0.5
        // and the width doubles.
        e = std::clamp(std::sin(std::asin(std::clamp(2.0f * x - 1.0f, -1.0f, 1.0f)) / -3.0f) + 0.5f, 0.0f,
                       0.995f);
      }
      f.width = width / (1.0f - e);
      f.offset = e;
    }
  }
  // The sign carries the kind of fade: a negative width marks a linear one.
  if (spec.linear) f.width = -std::fabs(f.width);
  return f;
}

float painted_scroll_offset(ScrollPaintMemo& memo, float p, double offset, bool following,
                            float device_scale) {
  // 64 steps per device pixel: at a scale of 2 the grid is 128, and 10.003 is painted as 10.0.
  const float grid = 64.0f * device_scale;
  const float painted = round_half_away(p * grid) / grid;
  const float at_offset = round_half_away(float(offset) * grid) / grid;
  const float previous = memo.tag == 0 ? 0.0f : memo.painted;
  const float diff = painted - previous;
  const int8_t d = std::isnan(diff) ? 0 : std::signbit(diff) ? -1 : 1;
  const bool held_mode = memo.tag == 2 || (memo.tag == 1 && memo.mode_flag);
  // While following the end, a reversal smaller than 1/64 device pixel repeats the previous value,
  // which stops the content trembling between two grid steps. The memo's value and direction stay,
  // so slow drift is still measured from the last painted value.
  if (following && held_mode && painted != at_offset && d == -memo.direction &&
      std::fabs((p - previous) * device_scale) < 1.0f / 64.0f) {
    memo.tag = 2;
    return previous;
  }
  if (painted != previous) {
    memo.direction = d;
    memo.mode_flag = following;
  } else if (memo.tag == 2) {
    // Keeps the hold available after a held frame, even if the value did not change.
    memo.mode_flag = true;
  } else if (memo.tag == 0) {
    memo.direction = 0;
    memo.mode_flag = false;
  }
  memo.tag = 1;
  memo.painted = painted;
  return painted;
}

std::optional<double> element_offset_in_viewport(const ScrollTables& t, uint32_t viewport,
                                                 uint32_t child, float bottom) {
  if (!t.scene || t.scene->index.empty()) return std::nullopt;
  const motion::SceneNode* n = scene_node_of(t, t.elements[child].node_id);
  if (!n || n->output.tag == motion::OutputTag::None) return std::nullopt;
  const double moved = double(n->output.rect[1] - t.elements[child].abs_rect[1]);
  // A child laid out at 500 and drawn at 480 has moved -20; if `bottom` lies 10 below the
  // viewport's laid-out bottom, the result is -30.
  return moved - double(bottom - t.elements[viewport].abs_rect[3]);
}

std::optional<double> bottom_paint_state(const ScrollRuntime& rt, const ScrollTables& t,
                                         uint32_t viewport, float bottom) {
  const ElementRecord& v = t.elements[viewport];
  auto it = rt.states.find(v.node_id);
  if (it == rt.states.end()) return std::nullopt;
  const ScrollState& s = it->second;
  if (!scroll_pinned(s) || !scroll_sticks_to_end(scroll_setting_of(v))) return std::nullopt;
  const std::optional<uint32_t> k = bottom_child(rt, t, viewport);
  if (!k) return std::nullopt;
  const std::optional<double> m = element_offset_in_viewport(t, viewport, *k, bottom);
  if (!m) return std::nullopt;

  // The laid-out content bottom: a growing stack's space after its last row is not content.
  std::optional<float> end;
  LiveChildren walk = live_children(viewport);
  while (std::optional<uint32_t> f = live_children_next(t, walk)) {
    float trail = 0;
    auto st = rt.stacks.find(t.elements[*f].node_id);
    // Space after the last row counts only beyond the bottom inset: 50 of space and an inset of 10
    // move a bottom of 900 up to 860.
    if (st != rt.stacks.end()) trail = std::max(st->second.space_after - t.elements[*f].insets()[3], 0.0f);
    const float candidate = t.elements[*f].abs_rect[3] - trail;
    if (!end) {
      end = candidate;
    } else if (!std::isnan(candidate)) {
      end = std::max(*end, candidate);
    }
  }
  if (!end) return std::nullopt;

  const std::optional<double>& recorded = s.mode.core.end_offset;
  // The recorded end applies only while the offset has not passed it; infinity otherwise leaves
  // the choice to the maximum offset.
  const double r = recorded && s.offset <= *recorded + 1e-6 ? *recorded : kNoRecord;
  if (s.painted_at_bottom) {
    const float d = v.abs_rect[3] - *end;
    // `d` is the gap below the content. The branch is taken when the content reaches the
    // viewport's bottom, or when the child's displacement covers that gap to within half a pixel.
    if (d <= 0.5f || *m - double(d) >= -0.5) return *m + min_first(viewport_max_offset(rt, t, viewport), r);
  }
  if (s.max_offset > 0) return std::max(*m + min_first(s.max_offset, r), 0.0);
  const double at = *m + min_first(viewport_max_offset(rt, t, viewport), r);
  if (at > 0) return at;
  return std::nullopt;
}

bool painted_at_end(const ScrollRuntime& rt, const ScrollTables& t, uint32_t viewport, float bottom,
                    double offset) {
  double moved = 0;
  if (std::optional<uint32_t> k = bottom_child(rt, t, viewport))
    moved = element_offset_in_viewport(t, viewport, *k, bottom).value_or(0.0);
  // With a maximum of 300 and the child moved by -20, the end is 280, and an offset of 279.7
  // counts as there.
  const double end = std::max(viewport_max_offset(rt, t, viewport), 0.0) + moved;
  return std::fabs(offset - end) < 0.5;
}

float sticky_push(const StickySetting& s, const StickyLimits& l, float x, float y, float w, float h) {
  const float inset = s.edge_flag ? s.inset - (s.edge == kStickyStart ? w : h) : s.inset;
  float d = 0;
  if (s.edge == kStickyTop) {
    // At `y` -30 and height 20, with the view's top at 0 and an inset of 10, the push needed is
    // 40; a box bottom of 25 limits it to 35. The bottom edge mirrors this with pushes of 0 or
    // less.
    d = std::max(std::min(l.view_top + inset - y, l.box_bottom - (y + h)), 0.0f);
  } else if (s.edge == kStickyBottom) {
    d = std::min(std::max(l.view_bottom - inset - (y + h), l.box_top - y), 0.0f);
  } else if (s.edge == kStickyStart) {
    d = std::max(std::min(l.view_start + inset - x, l.box_end - (x + w)), 0.0f);
  }
  return finite_distance(d);
}

}  // namespace zarn
