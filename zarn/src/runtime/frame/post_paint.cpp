/*
 * Corrects scroll offsets after painting so that an anchored element keeps its recorded distance
 * from the top of its viewport. Each anchor is resolved by key path to painted boxes, the painted
 * drift is turned into a change of scroll offset, and the answer says whether some offset moved.
 */
#include "zarn/src/runtime/frame/post_paint.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/scroll/offset_bounds.h"

namespace zarn {

namespace {

constexpr float kKeepTolerance = 1.0f / 64.0f;

// The first element of that key path that is not leaving.
std::optional<uint32_t> staying_element(const ScrollTables& t, const std::string& key_path) {
  for (uint32_t i = 0; i < t.elements.size(); ++i)
    if (t.elements[i].key_path == key_path && !scroll_exit_masked(t, i)) return i;
  return std::nullopt;
}

}  // namespace

bool scroll_keep_pass(Runtime& rt) {
  ScrollRuntime& sr = rt.build.scroll;
  if (sr.holds.anchors.empty()) return false;
  const ScrollTables t = runtime_scroll_tables(rt);
  bool changed = false;
  for (const ScrollAnchor& a : sr.holds.anchors) {
    const std::optional<uint32_t> e = staying_element(t, a.target_key);
    const std::optional<uint32_t> v = e ? vertical_viewport_above(t, *e) : std::nullopt;
    if (!v || t.elements[*v].key_path != a.viewport_key) continue;
    if (*e >= t.painted_rects.size() || *v >= t.painted_rects.size()) continue;
    const std::optional<ElementBox>& eb = t.painted_rects[*e];
    const std::optional<ElementBox>& vb = t.painted_rects[*v];
    const float s = paint_scale_of(t, *v);
    // Written as a negated comparison so that a NaN scale is refused along with one too small to
    // divide by.
    if (!eb || !vb || !(s > 1e-4f)) continue;
    // Painted distances are scaled, offsets are not: an element at 130 in a viewport at 100 with a
    // recorded distance of 20 and scale 2 has drifted by 10 painted units, so the offset grows by
    // 5.
    const float delta = (eb->y - vb->y - a.distance) / s;
    auto it = sr.states.find(t.elements[*v].node_id);
    if (!(std::fabs(delta) >= kKeepTolerance) || it == sr.states.end()) continue;
    ScrollState& st = it->second;
    const double now = scroll_clamp_offset(st.offset + double(delta), st.max_offset);
    // At a bound the clamp can swallow the whole correction; the anchor then does not count as a
    // change.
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

}  // namespace zarn
