/*
 * Measures where a viewport's content ends and keeps a pinned viewport there. The measures share
 * one walk over live direct children and use a stack's animated height where there is one. Within
 * a frame stick_before_step fills a StickFrame, which stick_follow_end and stick_after_step then
 * read, so the same frame must be handed through in that order. Between frames the scroll mode,
 * the edge probe and the displacement live in ScrollState, while growth reported by a stack waits
 * in its `grown` until growth_follow consumes it.
 */
#include "zarn/src/runtime/scroll/bottom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zarn/src/runtime/scroll/subtree_ends.h"

namespace zarn {

namespace {

// The total order of doubles (NaN after +infinity), as a signed integer key.
int64_t total_order_key(double d) {
  // For a negative number the xor flips all bits but the sign, so -2 sorts below -1; positive
  // numbers keep their bits. Integer comparison then orders NaN too, which plain `<` cannot.
  int64_t i = 0;
  std::memcpy(&i, &d, sizeof i);
  return i ^ ((i >> 63) & 0x7fffffffffffffff);
}

// Without a scene, or with an empty scene index, no child is live and the viewport measures as
// having no content.
bool live(const ScrollTables& t, uint32_t i) {
  if (!t.scene || t.scene->index.empty()) return false;
  const motion::SceneNode* n = scene_node_of(t, t.elements[i].node_id);
  return n && n->presence.state != motion::kExiting;
}

// The animated height wins over the laid-out one, so the content end moves with the animation
// instead of jumping to the final layout.
double extent(const ScrollRuntime& rt, const ScrollTables& t, uint32_t k) {
  if (std::optional<double> e = flight_offset_of(rt, t, k)) return *e;
  return double(t.elements[k].abs_rect[3] - t.elements[k].abs_rect[1]);
}

double bottom_of(const ScrollRuntime& rt, const ScrollTables& t, uint32_t v, uint32_t k) {
  return double(t.elements[k].abs_rect[1] - t.elements[v].abs_rect[1]) + extent(rt, t, k);
}

// The top and height of an element's scene frame, as the scene last published it.
std::optional<std::pair<float, float>> scene_frame(const ScrollTables& t, uint32_t i) {
  const motion::SceneNode* n = scene_node_of(t, t.elements[i].node_id);
  if (!n || n->output.tag == motion::OutputTag::None) return std::nullopt;
  // The scene rect holds a height in its last slot, whereas `abs_rect` holds a bottom edge there.
  return std::pair{n->output.rect[1], n->output.rect[3]};
}

bool held_by_hold(const ScrollRuntime& rt, const std::string& key_path) {
  for (const ScrollAnchor& a : rt.holds.anchors) {
    if (a.viewport_key == key_path) return true;
  }
  for (const RevealHold& r : rt.holds.reveals) {
    if (r.viewport_key == key_path) return true;
  }
  return false;
}

const VirtualStackState* stack_state(const ScrollRuntime& rt, const ScrollTables& t, uint32_t k) {
  auto it = rt.stacks.find(t.elements[k].node_id);
  return it == rt.stacks.end() ? nullptr : &it->second;
}

// Dropping the probe matters as much as stopping the motion: the next pinned frame then only
// records an edge and does not measure a jump from an outdated one.
void growth_follow_reset(ScrollState* s) {
  if (!s) return;
  axis_reset_to_rest(s->offset_motion.axis);
  s->offset_motion.running = false;
  s->offset_motion.armed_at = 0;
  s->edge_probe.reset();
  s->motion_moved = false;
  s->edge_probe_fresh = false;
}

// The displacement takes the growth that moved the viewport's bottom edge, less what the stack
// reports as grown, and then eases back to 0.
bool growth_follow(ScrollRuntime& rt, const ScrollTables& t, uint32_t v, ScrollState* s, float ft) {
  // An unpinned viewport with displacement left continues below, so that it still eases out.
  if (s && !scroll_pinned(*s) && s->offset_motion.axis.position <= 0.0f && !s->motion_moved) {
    s->edge_probe.reset();
    return false;
  }
  std::optional<uint32_t> k = bottom_child(rt, t, v);
  if (!k) return false;
  const VirtualStackSpec* spec = virtual_stack_of(t.elements[*k]);
  auto stack = rt.stacks.find(t.elements[*k].node_id);
  std::optional<std::pair<float, float>> vf = scene_frame(t, v);
  if (!spec || stack == rt.stacks.end() || !vf || t.reduced_motion) {
    growth_follow_reset(s);
    return false;
  }
  const MotionConfig config = spec->motion;
  const bool arm = stack->second.growing;
  const ElementRecord& V = t.elements[v];
  const ElementRecord& K = t.elements[*k];
  const float yv = vf->first;
  const float bv = yv + vf->second;
  const float grown = stack->second.grown;
  // Consumed before the null check on `s`, so the same growth is never subtracted twice.
  stack->second.grown = 0;
  // Trailing space beyond the bottom inset is not content: `space_after` 20 with an inset of 8
  // takes 12 off the stack's bottom.
  const float g = std::max(stack->second.space_after - K.insets()[3], 0.0f);
  std::optional<std::pair<float, float>> kf = scene_frame(t, *k);
  const float f = (kf ? kf->first : yv) + (K.abs_rect[3] - K.abs_rect[1] - g);
  // Positive when the content ends above the viewport's bottom.
  const float gap = V.abs_rect[3] - (K.abs_rect[3] - g);
  if (!s) return false;
  const float p0 = s->offset_motion.axis.position;
  if (scroll_pinned(*s)) {
    float d = p0 - grown;
    if (s->edge_probe && s->painted_at_bottom && !s->edge_probe_fresh) {
      const auto [pt, pb] = *s->edge_probe;
      // If the viewport's bottom moves from 400 to 440 with its top fixed, the displacement grows
      // by 40. If content ends at 300, both edges are capped there and nothing is added. A top
      // that moved down is subtracted below, so a viewport that merely shifts adds nothing.
      const float now_edge = gap > 0.5f ? std::fmin(bv, f) : bv;
      const float old_edge = gap > 0.5f ? std::fmin(pb, f) : pb;
      d = d + (now_edge - old_edge) - std::max(yv - pt, 0.0f);
    }
    s->offset_motion.axis.position = std::max(d, 0.0f);
  }
  s->edge_probe = std::pair{yv, bv};
  // A fresh probe is not compared until the published scene frame agrees with the layout on both
  // edges; before that, a difference could be the viewport's own movement.
  if (s->edge_probe_fresh && std::fabs(yv - V.abs_rect[1]) < 0.01f &&
      std::fabs(bv - V.abs_rect[3]) < 0.01f) {
    s->edge_probe_fresh = false;
  }
  delayed_motion_step(s->offset_motion, arm, config, t.now, ft);
  const float p1 = s->offset_motion.axis.position;
  // Also keeps an unpinned viewport from leaving at the top of the next call while its last step
  // still moved.
  s->motion_moved = std::fabs(p1 - p0) > 1e-5f;
  return p1 > 0.0f || s->motion_moved;
}

}  // namespace

LiveChildren live_children(uint32_t viewport) { return {viewport, viewport + 1, false}; }

std::optional<uint32_t> live_children_next(const ScrollTables& t, LiveChildren& w) {
  if (w.finished) return std::nullopt;
  // With kept subtree ends the walk jumps from sibling to sibling; otherwise it steps through
  // every descendant and skips those with another parent.
  const bool kept = t.subtree_ends && t.table_stamp;
  for (uint32_t i = w.next; i < t.elements.size();) {
    const auto& p = t.elements[i].parent;
    if (!p || *p < w.viewport) break;
    if (*p != w.viewport) {
      ++i;
      continue;
    }
    // No record in a child's own run is a child of the viewport or ends the viewport's run.
    const uint32_t after = kept ? subtree_end(*t.subtree_ends, t.elements, *t.table_stamp, i) : i + 1;
    if (live(t, i)) {
      w.next = after;
      return i;
    }
    i = after;
  }
  w.finished = true;
  return std::nullopt;
}

std::optional<uint32_t> first_virtual_stack_child(const ScrollTables& t, uint32_t viewport) {
  LiveChildren w = live_children(viewport);
  while (std::optional<uint32_t> k = live_children_next(t, w)) {
    if (virtual_stack_of(t.elements[*k])) return k;
  }
  return std::nullopt;
}

// Not clamped: children ending 550 below the top of a 400 high viewport give 150, but children
// ending at 300 give -100. NaN bottoms are ignored.
double viewport_max_offset(const ScrollRuntime& rt, const ScrollTables& t, uint32_t v) {
  std::optional<double> best;
  LiveChildren w = live_children(v);
  while (std::optional<uint32_t> k = live_children_next(t, w)) {
    const double b = bottom_of(rt, t, v, *k);
    if (std::isnan(b)) continue;
    best = best ? std::max(*best, b) : b;
  }
  const ElementRecord& V = t.elements[v];
  return best.value_or(0.0) - double(V.abs_rect[3] - V.abs_rect[1]);
}

double viewport_x_max_offset(const ScrollTables& t, uint32_t v) {
  const ElementRecord& V = t.elements[v];
  std::optional<double> best;
  LiveChildren w = live_children(v);
  while (std::optional<uint32_t> k = live_children_next(t, w)) {
    const ElementRecord& K = t.elements[*k];
    // In right-to-left layout the extent runs from the viewport's right edge to the child's left:
    // a viewport from 0 to 300 with a child starting at -200 gives 500, hence a maximum of 200.
    const double e =
        V.rtl ? double(V.abs_rect[2] - K.abs_rect[0]) : double(K.abs_rect[2] - V.abs_rect[0]);
    if (std::isnan(e)) continue;
    best = best ? std::max(*best, e) : e;
  }
  return best.value_or(0.0) - double(V.abs_rect[2] - V.abs_rect[0]);
}

std::optional<uint32_t> bottom_child(const ScrollRuntime& rt, const ScrollTables& t, uint32_t v) {
  if (std::optional<uint32_t> k = first_virtual_stack_child(t, v)) return k;
  std::optional<uint32_t> best;
  int64_t best_key = 0;
  LiveChildren w = live_children(v);
  while (std::optional<uint32_t> k = live_children_next(t, w)) {
    const int64_t key = total_order_key(bottom_of(rt, t, v, *k));
    if (!best || key >= best_key) {
      best = k;
      best_key = key;
    }
  }
  return best;
}

StickFrame stick_before_step(ScrollRuntime& rt, const ScrollTables& t, uint32_t v, ScrollState* s,
                             double end, bool has_end) {
  StickFrame f;
  f.end = end;
  f.has_end = has_end;
  const ElementRecord& V = t.elements[v];
  const bool held = held_by_hold(rt, V.key_path);
  // Without any stack state neither step has anything to look at.
  std::optional<uint32_t> k = rt.stacks.empty() ? std::nullopt : first_virtual_stack_child(t, v);
  const VirtualStackState* e = k ? stack_state(rt, t, *k) : nullptr;
  // A hold suppresses pinning only while the stack is growing; otherwise reaching the end can pin
  // as usual.
  if (held && e) f.suppressed = e->growing;
  if (!has_end || !e) return f;

  f.stack_growing = e->moving || !e->collapse_at.empty();
  std::optional<float> lowest;
  LiveChildren w = live_children(v);
  while (std::optional<uint32_t> c = live_children_next(t, w)) {
    const float y1 = t.elements[*c].abs_rect[3];
    if (std::isnan(y1)) continue;
    lowest = lowest ? std::max(*lowest, y1) : y1;
  }
  const float l = lowest.value_or(t.elements[*k].abs_rect[3]);
  // A lowest bottom of 900 against a viewport bottom of 600 gives 300; content that ends higher
  // gives 0.
  f.laid_out_end = double(std::max(l - V.abs_rect[3], 0.0f));
  const bool blocked = held || t.reduced_motion;
  if (!s) {
    f.stack_growing = false;
    return f;
  }
  scroll_state_apply(*s, scroll_event::HoldUpdate{f.stack_growing});
  const bool core_held = s->mode.core.held;
  if (std::holds_alternative<scroll_mode::Free>(s->mode.kind) ||
      std::holds_alternative<scroll_mode::Fling>(s->mode.kind)) {
    // Rows collapse: the animated end still lies beyond the laid-out one; chase the laid-out end.
    if (f.stack_growing && !blocked && !core_held && s->offset <= end &&
        s->offset - f.laid_out_end > 0.5) {
      // For example, offset 480 with a measured end of 500 and a laid-out end of 420 starts an
      // animation towards 420, so the viewport is not left beyond the content once the rows have
      // collapsed.
      s->mode.kind = scroll_mode::Animating{kAnimateChase, f.laid_out_end, 0};
      s->custom_spring.reset();
    }
  } else if (auto* a = std::get_if<scroll_mode::Animating>(&s->mode.kind);
             a && a->anim_target_kind == kAnimateChase) {
    // The chase ends when it is blocked or held, or when the laid-out end is no longer above the
    // offset. Otherwise its target is renewed, since the layout may have changed.
    if (blocked || core_held || f.laid_out_end >= s->offset) {
      scroll_set_free(*s);
    } else {
      a->anim_target = f.laid_out_end;
    }
  }
  return f;
}

void stick_follow_end(ScrollState& s, const StickFrame& f, uint8_t scroll_setting) {
  if (!scroll_pinned(s) || !scroll_sticks_to_end(scroll_setting)) return;
  // While rows animate, an offset of 290 with a laid-out end of 300 and a maximum of 320 goes to
  // 300, not 320. An offset already past the laid-out end follows the animated maximum.
  if (f.stack_growing && s.offset <= f.laid_out_end + 1e-6) {
    s.offset = std::min(s.max_offset, f.laid_out_end);
  } else {
    s.offset = s.max_offset;
  }
}

bool stick_after_step(ScrollRuntime& rt, const ScrollTables& t, uint32_t v, ScrollState* s,
                      const StickFrame& f, float ft) {
  const uint8_t setting = scroll_setting_of(t.elements[v]);
  const bool sticks = scroll_sticks_to_end(setting);
  if (s) {
    const bool animating = scroll_animating(*s);
    // With a maximum of 300, an offset of 299.6 pins. If rows are still animating and the laid-out
    // end is 250, it takes 299.999.
    bool reach = sticks && !f.suppressed && !animating && s->offset >= s->max_offset - 0.5 &&
                 !scroll_fling_active(*s);
    // While animated rows reach beyond the laid-out end (rows collapsing), only the exact end pins.
    if (reach && f.stack_growing && s->max_offset - 0.5 > f.laid_out_end)
      reach = s->offset >= s->max_offset - 0.001;
    if (reach) scroll_state_apply(*s, scroll_event::ReachedEnd{});
    scroll_state_apply(
        *s, scroll_event::SetEndOffset{f.stack_growing ? std::optional<double>(f.laid_out_end)
                                                       : std::nullopt});
  }
  // Without elapsed time the growth follow is skipped entirely, so `grown` stays stored for a
  // later frame.
  if (!(ft > 0.0f) || !sticks || !f.has_end) return false;
  return growth_follow(rt, t, v, s, ft);
}

}  // namespace zarn
