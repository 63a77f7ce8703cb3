/*
 * Turns the links of a text element into rectangles and answers the other link questions from
 * them: which link lies under a point, which is hovered, pressed or focused, where a tooling
 * action should land, and what the tooling lists. link_rects is the base: it moves each link's
 * source bytes onto the shown text, asks the layout for rectangles and scales them into the frame.
 * Hit testing, states and nodes build on it in that order. Nothing is cached here, so each call
 * works from the view as it stands.
 */
#include "zarn/src/runtime/selection/links.h"

#include <algorithm>

#include "zarn/src/text/ranged_records.h"
#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/elements/key_path_text.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

namespace {

// A source range on the shown text, around an elided range [a, b) shown as the ellipsis.
std::pair<int64_t, int64_t> shown_range(int64_t p, int64_t q, int64_t a, int64_t b) {
  // The shown offset just past the ellipsis. With [10, 50) elided and a three-byte ellipsis it is
  // 13: source [60, 70) shows at [23, 33), [5, 60) at [5, 23), and [5, 30) at [5, 10). A range
  // wholly inside the cut, such as [20, 30), comes out as the empty [13, 13).
  const int64_t h = a + kEllipsisBytes;
  if (q <= a) return {p, q};
  if (p >= b) return {p + h - b, q + h - b};
  const int64_t s = p < a ? p : h;
  const int64_t e = q > b ? h + (q - b) : a;
  return {s, std::max(s, e)};
}

const TextExtras* extras_of(const ElementRecord& r) {
  const TextContent* t = r.text.get();
  return t ? t->extras.get() : nullptr;
}

}  // namespace

std::vector<LinkRect> link_rects(const SelectionView& rt, uint32_t e, const TextFrame& frame) {
  std::vector<LinkRect> out;
  const ElementRecord& r = rt.elements.at(e);
  const TextExtras* x = extras_of(r);
  // Only a single text layout gives rectangles; a text laid out as separate paragraphs returns
  // none, so its links are not found by point either.
  if (!x || x->links.empty() || !r.text_layout ||
      !std::holds_alternative<TextLayout>(*r.text_layout))
    return out;
  const TextOrigin o = element_text_origin(rt, e, frame);
  const float s = rt.request.scale > 0 ? rt.request.scale : 1.0f;
  // From layout units to the frame's space, the inverse of the scaling in
  // element_text_offset_at_point. With a request scale of 2 and a frame scale of 1, k is 0.5, and
  // a layout x of 40 lands 20 right of the origin. The floor keeps k above zero.
  const float k = std::max(frame.scale, 0.0001f) / s;
  int64_t len = int64_t(r.text.get()->text.size());
  std::optional<std::pair<int64_t, int64_t>> cut;
  if (r.truncation())
    cut = {{int64_t(r.truncation()->prefix_end), int64_t(r.truncation()->suffix_start)}};
  // From here len counts shown bytes. A 100-byte text with [10, 50) elided shows 63 bytes: 100 +
  // 10 + 3 - 50. When the suffix starts at or beyond the text's end, only the prefix and the
  // ellipsis remain.
  if (cut && cut->first < len)
    len = len < cut->second ? cut->first + kEllipsisBytes : len + cut->first + kEllipsisBytes - cut->second;
  const TextLayout& layout = std::get<TextLayout>(*r.text_layout);
  for (uint32_t i = 0; i < x->links.size(); ++i) {
    auto [p, q] = std::pair<int64_t, int64_t>{x->links[i].range.start, x->links[i].range.end};
    if (cut) std::tie(p, q) = shown_range(p, q, cut->first, cut->second);
    // Both ends are clamped to the shown length, so a link past the end or swallowed by the
    // ellipsis becomes empty and is skipped. The others keep their own index, so the result can
    // have gaps in link numbers.
    const uint64_t a = uint64_t(std::min(len, p)), b = uint64_t(std::min(len, q));
    if (a >= b) continue;
    for (const text_engine::RangeRect& rr : text_engine::layout_range_rects(*layout, a, b, false)) {
      out.push_back({i, float(rr.x0) * k + o.x, float(rr.y0) * k + o.y, float(rr.x1) * k + o.x,
                     float(rr.y1) * k + o.y});
    }
  }
  return out;
}

std::optional<uint64_t> link_at_point(const SelectionView& rt, uint32_t e, Point p) {
  const TextExtras* x = extras_of(rt.elements.at(e));
  if (!x || x->links.empty()) return std::nullopt;
  // Where rectangles of two links overlap, the lower link index wins, because the rectangles come
  // in link order.
  for (const LinkRect& r : link_rects(rt, e, element_text_frame(rt, e)))
    if (r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1) return r.link;
  return std::nullopt;
}

LinkStates link_states(const SelectionView& rt, uint32_t e) {
  LinkStates out;
  const ElementRecord& r = rt.elements.at(e);
  const PointerState& ps = rt.pointer;
  if (ps.pointer_position) {
    InputTables t = rt.input_tables();
    // Hover needs this element to be the topmost hit, compared by key path. An element lying over
    // the text takes the hover away even when the point is inside a link's rectangle.
    const std::optional<uint32_t> top = hit_test_point(t, *ps.pointer_position);
    if (top && rt.elements[*top].key_path == r.key_path) {
      if (const std::optional<uint64_t> l = link_at_point(rt, e, *ps.pointer_position))
        out.hovered = uint32_t(*l);
    }
  }
  // Pressed builds on the hovered state found above: the pointer must be over the very link the
  // press began on. Sliding to another link or off the text drops the pressed look while the press
  // itself may go on.
  if (const PointerPress* press = pressing(ps);
      press && out.hovered && press->key == r.key_path && press->link &&
      press->outside == PressOutside::Inside && press->link_index == *out.hovered) {
    out.pressed = out.hovered;
  }
  // link_focus is only an index, so it means something only together with the focused element's
  // key; other texts must not take it for their own.
  if (rt.link_focus && rt.focus.visible)
    if (const std::string* f = focused_key(rt.focus); f && *f == r.key_path)
      out.focused = uint32_t(*rt.link_focus);
  return out;
}

namespace {

// A target without a slash is compared with the element's own key alone. With one, it must be the
// whole path or end it on a segment border: the suffix test accepts "b/c" for "a/b/c" but not for
// "a/xb/c", where an 'x' stands before the match. What is left goes to key_path_matches.
bool element_named(const ElementRecord& r, std::string_view target) {
  if (target.find('/') == std::string_view::npos) return r.key() && *r.key() == target;
  const std::string_view path = r.key_path;
  if (path == target) return true;
  if (path.size() > target.size() && path.ends_with(target) &&
      path[path.size() - target.size() - 1] == '/')
    return true;
  return key_path_matches(path, target);
}

Point centre(float x0, float y0, float x1, float y1) { return {(x0 + x1) / 2, (y0 + y1) / 2}; }

}  // namespace

std::optional<Point> target_point_for_key(const SelectionView& rt, std::string_view target) {
  const std::vector<ElementRecord>& el = rt.elements;
  const std::span<const uint8_t> mask = rt.exit_mask;
  auto leaving = [&](uint32_t i) { return element_exit_masked(el, &rt.scene, mask, i); };
  // All elements are tried before any link, so an element named by the target wins over a link
  // that has the same target, wherever the two stand.
  for (uint32_t i = 0; i < el.size(); ++i) {
    if (leaving(i) || !element_named(el[i], target)) continue;
    const TextFrame f = element_text_frame(rt, i);
    return centre(f.x0, f.y0, f.x1, f.y1);
  }
  for (uint32_t i = 0; i < el.size(); ++i) {
    const TextExtras* x = extras_of(el[i]);
    if (!x || leaving(i)) continue;
    for (uint32_t l = 0; l < x->links.size(); ++l) {
      if (x->links[l].target != target) continue;
      // A matching link without a rectangle, for example one hidden by the ellipsis, does not end
      // the search; the next link with that target gets its turn.
      for (const LinkRect& r : link_rects(rt, i, element_text_frame(rt, i)))
        if (r.link == l) return centre(r.x0, r.y0, r.x1, r.y1);
    }
  }
  return std::nullopt;
}

std::vector<LinkNode> link_ranges(const SelectionView& rt) {
  std::vector<LinkNode> out;
  for (uint32_t i = 0; i < rt.elements.size(); ++i) {
    const ElementRecord& r = rt.elements[i];
    const TextExtras* x = extras_of(r);
    if (!x || x->links.empty() || r.text.get()->secure != 0 || !element_live(rt, i)) continue;
    const std::vector<LinkRect> rects = link_rects(rt, i, element_text_frame(rt, i));
    const LinkStates states = link_states(rt, i);
    for (uint32_t l = 0; l < x->links.size(); ++l) {
      LinkNode n{r.key_path + "#link-" + std::to_string(l), x->links[l].name, x->links[l].target};
      // The first piece sets the box and later ones widen it. Starting the union from the zero box
      // would stretch it to the origin. A link with no piece is still listed, with a box of zeros.
      bool any = false;
      for (const LinkRect& q : rects) {
        if (q.link != l) continue;
        n.x0 = any ? std::min(n.x0, q.x0) : q.x0;
        n.y0 = any ? std::min(n.y0, q.y0) : q.y0;
        n.x1 = any ? std::max(n.x1, q.x1) : q.x1;
        n.y1 = any ? std::max(n.y1, q.y1) : q.y1;
        any = true;
      }
      // An empty state equals no index, so these three comparisons need no separate check.
      n.hovered = states.hovered == l;
      n.pressed = states.pressed == l;
      n.focused = states.focused == l;
      out.push_back(std::move(n));
    }
  }
  return out;
}

void link_states_table(const SelectionView& rt, std::unordered_map<uint32_t, LinkStates>& out) {
  out.clear();
  // Without a pointer a link is only ever focused, and only while link focus shows.
  if (!rt.pointer.pointer_position && !(rt.link_focus && rt.focus.visible)) return;
  for (uint32_t i = 0; i < rt.elements.size(); ++i) {
    const TextExtras* x = extras_of(rt.elements[i]);
    if (!x || x->links.empty()) continue;
    const LinkStates s = link_states(rt, i);
    // Only texts with some state are entered, so a missing index means that no link there is
    // hovered, pressed or focused.
    if (s.hovered || s.pressed || s.focused) out[i] = s;
  }
}

}  // namespace zarn
