#include "zarn/src/runtime/frame_end/post_paint.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "zarn/src/runtime/scroll/offset_bounds.h"
#include "zarn/src/runtime/scroll/reveal.h"
#include "zarn/src/runtime/scroll/scroll_pass_view.h"
#include "zarn/src/runtime/scroll/scrolled_rect.h"

namespace zarn {

namespace {

constexpr float kKeepTolerance = 1.0f / 64.0f;
constexpr double kRevealTolerance = 1.0 / 64.0;

// The first element of that key path that is not leaving.
std::optional<uint32_t> staying_element(const ScrollTables& t, const std::string& key_path) {
  for (uint32_t i = 0; i < t.elements.size(); ++i)
    if (t.elements[i].key_path == key_path && !scroll_exit_masked(t, i)) return i;
  return std::nullopt;
}

// Anchors that froze an element of a row cut under it are let go once the row has nearly
// finished its shrink and its viewport follows its end again.
void settled_rows_cleanup(ScrollRuntime& sr, const ScrollTables& t) {
  if (sr.row_key_paths.empty()) return;
  std::vector<const std::string*> settled;
  for (const auto& [row, key] : sr.row_key_paths) {
    auto h = sr.row_heights.find(row);
    if (h == sr.row_heights.end() || !h->second.coupling) continue;
    if ((1.0f - *h->second.coupling) * (h->second.position - h->second.target) < 0.5f) settled.push_back(&key);
  }
  if (settled.empty()) return;
  std::erase_if(sr.holds.anchors, [&](const ScrollAnchor& a) {
    if (!a.pinned_key ||
        std::none_of(settled.begin(), settled.end(), [&](const std::string* k) { return *k == *a.pinned_key; }))
      return false;
    const std::optional<uint64_t> node = node_of_key(t, a.viewport_key);
    if (!node) return false;
    auto st = sr.states.find(*node);
    return st != sr.states.end() && scroll_pinned(st->second);
  });
}

}  // namespace

bool scroll_keep_pass(const ScrollPassView& view) {
  ScrollRuntime& sr = view.scroll;
  if (sr.holds.anchors.empty()) return false;
  const ScrollTables t = view.tables();
  settled_rows_cleanup(sr, t);
  bool changed = false;
  for (const ScrollAnchor& a : sr.holds.anchors) {
    const std::optional<uint32_t> e = staying_element(t, a.target_key);
    const std::optional<uint32_t> v = e ? vertical_viewport_above(t, *e) : std::nullopt;
    if (!v || t.elements[*v].key_path != a.viewport_key) continue;
    if (*e >= t.painted_rects.size() || *v >= t.painted_rects.size()) continue;
    const std::optional<ElementBox>& eb = t.painted_rects[*e];
    const std::optional<ElementBox>& vb = t.painted_rects[*v];
    const float s = paint_scale_of(t, *v);
    if (!eb || !vb || !(s > 1e-4f)) continue;
    const float delta = (eb->y - vb->y - a.distance) / s;
    auto it = sr.states.find(t.elements[*v].node_id);
    if (!(std::fabs(delta) >= kKeepTolerance) || it == sr.states.end()) continue;
    ScrollState& st = it->second;
    const double now = scroll_clamp_offset(st.offset + double(delta), st.max_offset);
    if (std::fabs(now - st.offset) < 1e-5) continue;
    st.offset = now;
    const bool end = delta >= 0 && scroll_sticks_to_end(scroll_setting_of(t.elements[*v])) &&
                     now >= scroll_max_bound(st.max_offset) - 0.5;
    scroll_state_apply(st, end ? ScrollEvent{scroll_event::ReachedEnd{}} : ScrollEvent{scroll_event::LeftEnd{}});
    scroll_state_apply(st, scroll_event::InputMoved{});
    changed = true;
  }
  return changed;
}

namespace {

// Whether the rows right inside the viewport (a virtual stack as its first child) still grow.
bool rows_growing_in(const ScrollRuntime& sr, const ScrollTables& t, uint32_t viewport) {
  const uint32_t next = viewport + 1;
  if (next >= t.elements.size()) return false;
  auto it = sr.stacks.find(t.elements[next].node_id);
  return it != sr.stacks.end() && it->second.growing;
}

// One reveal hold judged against the painted frame; true when it moved the offset.
bool reveal_hold_correct(const ScrollPassView& view, const ScrollTables& t, const RevealHold& h) {
  const std::optional<std::string_view> scope =
      h.scope ? std::optional<std::string_view>(*h.scope) : std::nullopt;
  const std::optional<RevealTarget> target = reveal_target_find(t, scope, h.target_key);
  if (!target) return false;
  const uint32_t e = target->element;
  const std::optional<uint32_t> v = vertical_viewport_above(t, e);
  if (!v || t.elements[*v].key_path != h.viewport_key) return false;
  if (*v >= t.painted_rects.size()) return false;
  const std::optional<ElementBox>& vb = t.painted_rects[*v];
  const float s = paint_scale_of(t, *v);
  if (!vb || !(s > 1e-4f)) return false;
  const RevealVisibility vis = reveal_check_visible(view, h.viewport_key, h.target_key);
  if (!vis.needs_reveal) return false;
  ScrollRuntime& sr = view.scroll;
  auto it = sr.states.find(t.elements[*v].node_id);
  if (it == sr.states.end()) return false;
  ScrollState& st = it->second;

  // The band in the viewport's content units. A drawn target is placed by the offset the paint
  // drew at (with the viewport's display motion and grid); one out of view, so not drawn, by
  // the scroll offsets alone.
  const double cur = st.offset;
  const float within = target->top - t.elements[e].abs_rect[1];  // a link's place in its text
  double H = double(std::max(target->extent, 0.0f)), Y = 0, from = 0, drawn_at = cur;
  if (e < t.painted_rects.size() && t.painted_rects[e]) {
    const float ts = paint_scale_of(t, e);
    H *= double(ts);
    Y = double(within * ts + t.painted_rects[e]->y);
    from = double(vb->y);
    if (st.paint_memo.tag != 0) drawn_at = double(st.paint_memo.painted);
  } else {
    Y = double(scrolled_rect_of(t.elements, sr.states, e, t.viewport_width, t.viewport_height).top + within);
    from = double(scrolled_rect_of(t.elements, sr.states, *v, t.viewport_width, t.viewport_height).top);
  }
  const double E = vis.value;
  const double top = (Y - from - E) / double(s) + drawn_at;
  const double extent = (H + E) / double(s);
  const double seen = double(vb->height) / double(s);
  const double half = std::max((seen - extent) * 0.5, 0.0);
  const ElProps* vp = t.elements[*v].semantics.get();
  const double margin = vp ? double(vp->reveal_margin) : 0.0;
  double wanted = cur;
  if (h.center) {
    wanted = std::max(top - half, 0.0);
  } else {
    const double m = std::isnan(half) ? margin : std::min(margin, half);
    const double lo = top - m, hi = top + extent + m, end = cur + seen;
    if (cur >= lo && hi >= end) wanted = cur;
    else if (cur > lo) wanted = lo;
    else if (hi <= end) wanted = cur;
    else wanted = hi - seen;
  }
  const double max = scroll_max_bound(st.max_offset);
  wanted = scroll_clamp_offset(wanted, max);

  // A programmatic scroll under way already heads where the reveal aimed it; its frames are drawn
  // between places, so they are not judged.
  const auto* anim = std::get_if<scroll_mode::Animating>(&st.mode.kind);
  if (anim && anim->anim_target_kind != kAnimateChase) return false;
  const bool growing = rows_growing_in(sr, t, *v);
  if (std::fabs(wanted - cur) < kRevealTolerance) return false;
  st.offset = wanted;
  const bool end = scroll_sticks_to_end(scroll_setting_of(t.elements[*v])) && !growing && wanted >= max - 0.5;
  scroll_state_apply(st, end ? ScrollEvent{scroll_event::ReachedEnd{}} : ScrollEvent{scroll_event::LeftEnd{}});
  scroll_state_apply(st, scroll_event::InputMoved{});
  return true;
}

}  // namespace

bool scroll_reveal_pass(const ScrollPassView& view) {
  ScrollRuntime& sr = view.scroll;
  if (sr.holds.reveals.empty()) return false;
  const ScrollTables t = view.tables();
  bool changed = false;
  for (const RevealHold& h : sr.holds.reveals) changed = reveal_hold_correct(view, t, h) || changed;
  return changed;
}

}  // namespace zarn
