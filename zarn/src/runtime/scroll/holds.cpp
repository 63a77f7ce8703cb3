/*
 * Keeps the lists of anchor and reveal holds and decides how long each hold lives. Requests enter
 * through the merge, which answers reveals, retargets and clears itself and passes the other kinds
 * to the upsert. The two pruning functions then test the holds against the element tables, scroll
 * states and row heights of the frame. Holds refer to elements by key path, not by index, so each
 * test looks its elements up again.
 */
#include "zarn/src/runtime/scroll/holds.h"

#include <algorithm>
#include <cmath>

#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/key_index/key_index.h"
#include "zarn/src/runtime/scroll/key_lookup.h"

namespace zarn {

namespace {

template <class T>
void erase_viewport(std::vector<T>& v, const std::string& viewport_key) {
  std::erase_if(v, [&](const T& h) { return h.viewport_key == viewport_key; });
}

template <class T>
T* first_of_viewport(std::vector<T>& v, const std::string& viewport_key) {
  for (T& h : v) {
    if (h.viewport_key == viewport_key) return &h;
  }
  return nullptr;
}

bool live_track(const motion::MotionStore& store, uint64_t node, motion::PropId prop) {
  std::optional<uint32_t> track = motion::store_find_track(store, motion::NodeId(node), prop);
  // A track can exist without being live; it is live while its slot in `active_pos` holds a
  // position.
  return track && *track < store.active_pos.size() && store.active_pos[*track] != motion::kNone;
}

// The viewport above `i`'s parent has the key path `viewport_key`.
bool lies_in_viewport(const ScrollTables& t, uint32_t i, std::string_view viewport_key) {
  std::optional<uint32_t> v = vertical_viewport_above(t, i);
  return v && t.elements[*v].key_path == viewport_key;
}

}  // namespace

void scroll_request_upsert(ScrollHolds& holds, ScrollRequest request) {
  if (auto* a = std::get_if<scroll_request::Anchor>(&request)) {
    // The erasures read the viewport key, so they must come before the anchor is moved into the
    // list. The new hold goes to the back, whatever place the old one had.
    erase_viewport(holds.anchors, a->anchor.viewport_key);
    erase_viewport(holds.reveals, a->anchor.viewport_key);
    holds.anchors.push_back(std::move(a->anchor));
  } else if (auto* c = std::get_if<scroll_request::AnchorOnCommit>(&request)) {
    // Unlike `Anchor`, this leaves the viewport's reveal in place, so both kinds of hold can exist
    // together.
    erase_viewport(holds.anchors, c->anchor.viewport_key);
    holds.anchors.push_back(std::move(c->anchor));
  } else if (auto* k = std::get_if<scroll_request::KeepReveal>(&request)) {
    erase_viewport(holds.reveals, k->reveal.viewport_key);
    holds.reveals.push_back(std::move(k->reveal));
  }
}

MergeOutcome scroll_request_merge(ScrollHolds& holds, ScrollRequest request) {
  if (auto* r = std::get_if<scroll_request::Reveal>(&request)) {
    // A change below half a pixel is no move: 100 to 100.4 sets no offset, 100 to 100.5 does.
    const bool moved = std::fabs(r->new_offset - r->old_offset) >= 0.5;
    if (r->first_pass) {
      scroll_request_upsert(
          holds, scroll_request::KeepReveal{
                     RevealHold{r->target_key, r->viewport_key, r->scope, r->center, r->stick}});
      if (moved) return merge_outcome::SetOffset{r->new_offset};
      // An empty offset still tells the caller that the hold was recorded, which `Nothing` would
      // not.
      return merge_outcome::SetOffset{};
    }
    // Later passes never create a hold. They can turn `stick` on but not off, and leave the
    // target, scope and centring of the first pass alone.
    if (RevealHold* h = first_of_viewport(holds.reveals, r->viewport_key))
      h->stick = h->stick || r->stick;
    if (!moved) return merge_outcome::Nothing{};
    return merge_outcome::SetOffset{r->new_offset};
  }
  if (auto* r = std::get_if<scroll_request::RetargetReveal>(&request)) {
    for (RevealHold& h : holds.reveals) {
      if (h.viewport_key != r->viewport_key || !h.stick) continue;
      // The scope described the old target's parent and would wrongly restrict the search for the
      // new one.
      h.scope.reset();
      // The key is moved out of the request, so the loop has to end with this hold.
      h.target_key = std::move(r->target_key);
      break;
    }
    return merge_outcome::Nothing{};
  }
  if (std::holds_alternative<scroll_request::ClearReveals>(request)) {
    holds.reveals.clear();
    return merge_outcome::Nothing{};
  }
  scroll_request_upsert(holds, std::move(request));
  return merge_outcome::Nothing{};
}

std::optional<StickySetting> scroll_config_of(const ScrollHolds& holds, const ScrollTables& t,
                                              uint32_t element) {
  if (element >= t.elements.size()) return std::nullopt;
  const ElementRecord& r = t.elements[element];
  // The first anchor in insertion order that froze this element wins, even when the element has no
  // sticky setting of its own.
  for (const ScrollAnchor& a : holds.anchors) {
    if (a.pinned_key && *a.pinned_key == r.key_path)
      return StickySetting{a.pinned_position, kStickyTop, false};
  }
  const ElProps* p = r.semantics.get();
  if (!p || !p->sticky || p->sticky->edge == kStickyNone) return std::nullopt;
  return p->sticky;
}

bool anchor_hold_valid(const ScrollTables& t, const ScrollStates& states,
                       const ScrollAnchor& anchor) {
  if (t.elements.empty()) return true;
  std::optional<uint32_t> target = element_with_path(t, anchor.target_key);
  if (!target) return true;
  if (!parent_index(t, *target)) return false;
  std::optional<uint32_t> v = vertical_viewport_above(t, *target);
  if (!v) return false;
  if (states.empty()) return true;
  auto it = states.find(t.elements[*v].node_id);
  // A viewport that is not pinned to its end keeps the anchor however far the target has drifted.
  if (it == states.end() || !scroll_pinned(it->second)) return true;
  // Without this frame's rectangles there is nothing to judge by.
  if (*target >= t.painted_rects.size() || *v >= t.painted_rects.size()) return true;
  const std::optional<ElementBox>& tr = t.painted_rects[*target];
  const std::optional<ElementBox>& vr = t.painted_rects[*v];
  if (!tr || !vr) return true;
  // With a distance of 40 the anchor survives at 40.5 px below the viewport's top and goes at 41.
  // The negated comparison also keeps it when a coordinate is NaN.
  return !(tr->y - vr->y > anchor.distance + 0.5f);
}

bool key_subtree_moving(const ScrollTables& t, const ScrollStates& states, const RowHeights& rows,
                        std::string_view key) {
  for (const ElementRecord& r : t.elements) {
    if (!key_path_at_or_under(r.key_path, key)) continue;
    // Without a scene no track is consulted, but row heights and viewport displacements still
    // count.
    if (t.scene && (live_track(t.scene->store, r.node_id, motion::PropId::Frame) ||
                    live_track(t.scene->store, r.node_id, motion::PropId::Travel))) {
      return true;
    }
    if (auto row = rows.find(r.node_id); row != rows.end() && !axis_settled(row->second))
      return true;
    // `motion_moved` counts as movement even when the displacement itself is already back at zero.
    if (auto s = states.find(r.node_id);
        s != states.end() &&
        (s->second.offset_motion.axis.position > 0.0f || s->second.motion_moved)) {
      return true;
    }
  }
  return false;
}

bool reveal_hold_valid(const ScrollTables& t, const ScrollStates& states, const RowHeights& rows,
                       const RevealHold& reveal) {
  // An animating viewport keeps its hold before the target is looked up, so the target may be
  // absent meanwhile.
  if (std::optional<uint64_t> node = node_of_key(t, reveal.viewport_key)) {
    auto it = states.find(*node);
    if (it != states.end() && scroll_animating(it->second)) return true;
  }
  if (!key_subtree_moving(t, states, rows, reveal.viewport_key)) return false;
  const std::optional<std::string_view> scope =
      reveal.scope ? std::optional<std::string_view>(*reveal.scope) : std::nullopt;
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    const ElementRecord& r = t.elements[i];
    if (r.key_path != reveal.target_key &&
        !key_path_matches(reveal.target_key, r.key_path, r.key())) {
      continue;
    }
    if (scroll_exit_masked(t, i)) continue;
    std::optional<uint32_t> p = parent_index(t, i);
    // An element without a parent is passed over even when no scope is given.
    if (!p || !key_path_has_segment(t.elements[*p].key_path, scope)) continue;
    // A match in another viewport does not end the search, because several elements can answer to
    // the same key.
    if (lies_in_viewport(t, i, reveal.viewport_key)) return true;
  }
  // Links are tried after the elements, when no matching element lies in the viewport.
  std::optional<LinkTarget> link = link_target_by_key(t, scope, reveal.target_key);
  if (!link || scroll_exit_masked(t, link->element)) return false;
  return lies_in_viewport(t, link->element, reveal.viewport_key);
}

void scroll_holds_drop_invalid_anchors(ScrollHolds& holds, const ScrollTables& t,
                                       const ScrollStates& states) {
  std::erase_if(holds.anchors,
                [&](const ScrollAnchor& a) { return !anchor_hold_valid(t, states, a); });
}

void scroll_holds_drop_settled(ScrollHolds& holds, const ScrollTables& t,
                               const ScrollStates& states, const RowHeights& rows) {
  // Each hold costs at least one search through the element table, so the common case without
  // holds leaves early.
  if (holds.anchors.empty() && holds.reveals.empty()) return;
  std::erase_if(holds.anchors, [&](const ScrollAnchor& a) {
    return !key_subtree_moving(t, states, rows, a.viewport_key);
  });
  std::erase_if(holds.reveals,
                [&](const RevealHold& r) { return !reveal_hold_valid(t, states, rows, r); });
}

}  // namespace zarn
