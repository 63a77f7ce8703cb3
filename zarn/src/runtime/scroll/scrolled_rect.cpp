/*
 * Works out where an element appears in the window from its laid-out rectangle. For one element,
 * `unanchored` climbs the parent chain, subtracting scroll offsets and summing sticky pushes until
 * it meets an anchored element or the root. `scrolled_rect_of` repeats this for the anchor of that
 * anchored element, stacking the partial results. It then unwinds the stack from the innermost
 * anchor outwards, turning each anchor's seen rectangle into a displacement for the element that
 * hangs on it. Nothing here changes the records or the scroll states.
 */
#include "zarn/src/runtime/scroll/scrolled_rect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/anchor/assign_rects.h"

namespace zarn {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

const ElProps* props_of(const ElementRecord& r) { return r.semantics.has() ? r.semantics.get() : nullptr; }

// An anchor setting whose `anchor_key` tests false does not count: such an element scrolls with
// its ancestors like any other.
bool anchored(const ElementRecord& r) {
  const ElProps* p = props_of(r);
  return p && p->anchor && p->anchor->anchor_key;
}

// A viewport's contribution along an axis; none without a scroll state.
float contribution(const ScrollStates& scroll, const ElementRecord& r, bool horizontal) {
  auto it = scroll.find(r.node_id);
  if (it == scroll.end()) return 0.0f;
  const ScrollState& s = it->second;
  if (!horizontal) return float(s.offset);
  // Callers subtract the result, so a reversed viewport with an `x_offset` of 40 gives -40 and its
  // content moves right by 40.
  return float(s.x_reversed ? -s.x_offset : s.x_offset);
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The push of sticky element `s` toward its edge, as seen through its viewport's offsets.
float sticky_shift(std::span<const ElementRecord> el, const ScrollStates& scroll, uint32_t s_index,
                   const StickySetting& st, bool& horizontal) {
  const ElementRecord& S = el[s_index];
  horizontal = st.edge == kStickyStart;
  // The parent is read unchecked; `unanchored` calls this only for elements that have one.
  const uint32_t p = uint32_t(*S.parent);
  std::optional<uint32_t> v;
  float l = -0.0f;
  for (std::optional<uint64_t> a = p; a; a = el[*a].parent) {
    const ElementRecord& A = el[*a];
    // Added before the viewport test, so `l` includes the offset of the viewport that ends the
    // walk.
    l += contribution(scroll, A, horizontal);
    const ElProps* ap = props_of(A);
    if (ap && ap->scroll_mode != 2 && (horizontal ? ap->scroll_axis != 0 : ap->scroll_axis != 1)) {
      v = uint32_t(*a);
      break;
    }
  }
  if (!v) return 0.0f;
  const ElementRecord& V = el[*v];
  const ElementRecord& P = el[p];
  if (horizontal) {
    // With S at left 100 in a viewport at 0, `l` 130 and an inset of 10, S would be seen at -30
    // and needs a push of 40. `room` then stops it at the parent's inner right edge, unless the
    // parent is the viewport itself.
    const float needed = l - (S.abs_rect[0] - V.abs_rect[0]) + st.inset;
    const float room = p == *v ? kInf : P.abs_rect[2] - P.insets()[2] - S.abs_rect[2];
    const float shift = std::max(std::isnan(room) ? needed : std::min(needed, room), 0.0f);
    return shift == kInf ? 0.0f : finite_or_zero(shift);
  }
  const float top_rel = S.abs_rect[1] - V.abs_rect[1] - l;
  const float bottom_rel = S.abs_rect[3] - V.abs_rect[1] - l;
  const float lo = p == *v ? -kInf : P.abs_rect[1] - V.abs_rect[1] - l + P.insets()[1];
  const float hi = p == *v ? kInf : P.abs_rect[3] - V.abs_rect[1] - l - P.insets()[3];
  // With `edge_flag` the inset loses the element's height: inset 0 and height 20 give -20, so the
  // element may slide just past the edge before it is pushed.
  const float inset = st.edge_flag ? st.inset - (bottom_rel - top_rel) : st.inset;
  float shift = 0;
  if (st.edge == kStickyTop) {
    const float room = hi - bottom_rel;
    // The outer `max` comes last, so an element already beyond its parent's end is not pulled
    // back. A needed push of 40 with a room of 30 gives 30.
    shift = std::max(std::isnan(room) ? inset - top_rel : std::min(inset - top_rel, room), 0.0f);
  } else {
    const float need = (V.abs_rect[3] - V.abs_rect[1]) - inset - bottom_rel;
    const float room = lo - top_rel;
    shift = std::min(std::isnan(room) ? need : std::max(need, room), 0.0f);
  }
  return finite_or_zero(shift);
}

// Steps before the anchor: the rectangle less the scroll offsets, the sticky sums, and the
// first anchored element of the chain.
struct Placed {
  AnchorRect rect;
  float sx = 0, sy = 0;
  std::optional<uint32_t> anchored_at;
};

Placed unanchored(std::span<const ElementRecord> el, const ScrollStates& scroll, uint32_t e) {
  const ElementRecord& r = el[e];
  Placed out;
  out.rect = {r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3]};
  // An anchored element skips this step, because its place comes wholly from its anchor. For
  // others the walk ends after the first anchored ancestor: offsets further out reach the element
  // through that ancestor's displacement.
  if (r.parent && !anchored(r) && !scroll.empty()) {
    for (std::optional<uint64_t> p = r.parent; p; p = el[*p].parent) {
      const ElementRecord& a = el[*p];
      const float dx = contribution(scroll, a, true), dy = contribution(scroll, a, false);
      out.rect = {out.rect.left - dx, out.rect.top - dy, out.rect.right - dx, out.rect.bottom - dy};
      if (anchored(a)) break;
    }
  }
  // Starts at the element itself, since a sticky ancestor carries its descendants along and their
  // pushes add up.
  for (std::optional<uint64_t> s = e; s; s = el[*s].parent) {
    const ElementRecord& S = el[*s];
    const ElProps* sp = props_of(S);
    if (S.parent && sp && sp->sticky && sp->sticky->edge != kStickyNone) {
      bool horizontal = false;
      const float d = sticky_shift(el, scroll, uint32_t(*s), *sp->sticky, horizontal);
      (horizontal ? out.sx : out.sy) += d;
    }
    if (anchored(S)) {
      out.anchored_at = uint32_t(*s);
      break;
    }
  }
  return out;
}

AnchorRect moved(const Placed& p, float dx, float dy) {
  return {p.rect.left + p.sx + dx, p.rect.top + p.sy + dy, p.rect.right + p.sx + dx, p.rect.bottom + p.sy + dy};
}

}  // namespace

AnchorRect scrolled_rect_of(std::span<const ElementRecord> records, const ScrollStates& scroll,
                            uint32_t index, float viewport_w, float viewport_h) {
  if (index >= records.size())
    fatal_index_out_of_bounds(records.size(), index);
  // Each anchored element is placed beside its anchor's rectangle, found first; anchors come
  // earlier in the table, so the chain ends.
  std::vector<Placed> waiting;
  uint32_t e = index;
  AnchorRect seen;
  for (;;) {
    Placed p = unanchored(records, scroll, e);
    std::optional<uint32_t> target;
    if (p.anchored_at && *p.anchored_at != 0)
      target = anchor_element_of(records, *p.anchored_at, *props_of(records[*p.anchored_at])->anchor);
    // Without a usable anchor the laid-out place stands. Refusing a target at or after the
    // anchored element keeps the chain from circling.
    if (!target || *target >= *p.anchored_at) {
      seen = moved(p, 0, 0);
      break;
    }
    waiting.push_back(std::move(p));
    e = *target;
  }
  while (!waiting.empty()) {
    const Placed p = std::move(waiting.back());
    waiting.pop_back();
    const ElementRecord& n = records[*p.anchored_at];
    const float w = n.abs_rect[2] - n.abs_rect[0], h = n.abs_rect[3] - n.abs_rect[1];
    const PlacedPoint at = anchored_place(*props_of(n)->anchor, seen, w, h, viewport_w, viewport_h);
    // The whole subtree moves as its anchored element does: laid out at 100 and now placed at 130,
    // it shifts a descendant at 110 to 140, before sticky pushes.
    seen = moved(p, at.x - n.abs_rect[0], at.y - n.abs_rect[1]);
  }
  return seen;
}

}  // namespace zarn
