/*
 * Holds a chosen element at its painted distance from the viewport's top across a commit. Before
 * the commit, scroll_keep_anchor resolves automatic and handler-named keys against the last
 * painted rects and upserts one hold for each usable key. After it, scroll_anchors_apply updates
 * the offsets and handles targets now absent from the table by computing an offset from their list
 * row, committing again while the virtual windows are stale. Both work on `sr.holds.anchors`,
 * which the second moves out and back so that holds taken by its inner commits are dropped.
 */
#include "zarn/src/runtime/scroll/anchor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "zarn/src/runtime/key_index/key_index.h"
#include "zarn/src/runtime/scroll/bottom.h"
#include "zarn/src/runtime/scroll/offset_bounds.h"
#include "zarn/src/runtime/scroll/offsets.h"
#include "zarn/src/runtime/scroll/reveal.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

namespace {

// The zero defaults stand for an element that was not painted: its empty width and height fail the
// shown test in first_shown_child.
struct Painted {
  float x = 0, y = 0, w = 0, h = 0;
};

// A missing rect and a real one at the origin share the same position here, so scroll_keep_anchor
// checks `painted_rects` itself before it trusts a distance.
Painted painted(const ScrollTables& t, uint32_t i) {
  if (i >= t.painted_rects.size() || !t.painted_rects[i]) return {};
  const ElementBox& b = *t.painted_rects[i];
  return {b.x, b.y, b.width, b.height};
}

// Painted rects are looked up by element index, so tables of different length cannot be paired and
// no anchor is recorded from them.
bool rects_valid(const ScrollTables& t) { return !t.elements.empty() && t.painted_rects.size() == t.elements.size(); }

bool is_list(const ScrollPassView& sv, const std::string& key_path) { return sv.lists.count(key_path) != 0; }

// A viewport that already has an anchor or reveal hold gets no automatic candidate.
bool held(const ScrollHolds& h, const std::string& viewport_key) {
  return std::any_of(h.anchors.begin(), h.anchors.end(), [&](const ScrollAnchor& a) { return a.viewport_key == viewport_key; }) ||
         std::any_of(h.reveals.begin(), h.reveals.end(), [&](const RevealHold& r) { return r.viewport_key == viewport_key; });
}

// At rest away from the top and not touched by input this frame.
bool at_rest(const ScrollState& s) {
  // Written as a negated comparison so that a NaN offset also counts as not at rest.
  if (!(s.offset > 0.5) || scroll_pinned(s) || scroll_animating(s)) return false;
  if (const auto* f = std::get_if<scroll_mode::Fling>(&s.mode.kind); f && f->fling_velocity != 0) return false;
  return !s.mode.core.input_moved && !s.mode.core.moving;
}

// Sticky children are passed over as anchors because their painted place can follow the viewport's
// edge instead of the content.
bool has_sticky_record(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p && p->sticky.has_value();
}

// The first direct child of `n` the viewport shows, in table order.
std::optional<uint32_t> first_shown_child(const ScrollTables& t, uint32_t n, float vy, float vh) {
  // Descendants follow their parent in the table, so the first record whose parent lies before `n`
  // ends the search.
  for (uint32_t c = n + 1; c < t.elements.size(); ++c) {
    const std::optional<uint64_t>& p = t.elements[c].parent;
    if (!p || *p < n) break;  // past the subtree
    if (*p != n) continue;
    const Painted e = painted(t, c);
    if (!(e.w > 0) || !(e.h > 0)) continue;
    // At least half a unit must show below the top: with `vy` 100, a child ending at 100.5 is
    // skipped and one ending at 101 is taken.
    if (!(e.y < vy + vh) || !(e.y + e.h > vy + 0.5f)) continue;
    if (has_sticky_record(t.elements[c]) || scroll_exit_masked(t, c)) continue;
    return c;
  }
  return std::nullopt;
}

std::optional<uint32_t> named_element(const ScrollTables& t, const std::string& key) {
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    const ElementRecord& r = t.elements[i];
    if ((r.key_path == key || key_path_matches(key, r.key_path, r.key())) && !scroll_exit_masked(t, i))
      return i;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> anchor_candidates(const ScrollPassView& sv) {
  std::vector<std::string> out;
  const ScrollTables t = sv.tables();
  const ScrollRuntime& sr = sv.scroll;
  for (uint32_t v = 0; v < t.elements.size(); ++v) {
    const ElementRecord& V = t.elements[v];
    if (!is_vertical_viewport(V) || held(sr.holds, V.key_path)) continue;
    auto st = sr.states.find(V.node_id);
    if (st == sr.states.end() || !at_rest(st->second) || is_list(sv, V.key_path)) continue;
    const Painted vp = painted(t, v);
    uint32_t n = v;
    // Each descent moves `n` to a later index, so the loop ends. If a straddling element has no
    // shown child, the viewport gets no candidate; the element itself is not used instead.
    while (true) {
      std::optional<uint32_t> e = first_shown_child(t, n, vp.y, vp.h);
      if (!e || is_list(sv, t.elements[*e].key_path)) break;
      // A child straddling the top with children of its own: look inside it.
      const bool straddles = painted(t, *e).y < vp.y - 0.5f;
      // A first child directly follows its parent in the table, so looking at the next record is
      // enough.
      const bool parent_of_next = *e + 1 < t.elements.size() && t.elements[*e + 1].parent == uint64_t(*e);
      if (straddles && parent_of_next) {
        n = *e;
        continue;
      }
      out.push_back(t.elements[*e].key_path);
      break;
    }
  }
  return out;
}

void scroll_keep_anchor(const ScrollPassView& sv, TurnEffects& effects) {
  const ScrollTables t = sv.tables();
  const bool valid = rects_valid(t);
  if (valid) {
    std::vector<std::string> auto_keys = anchor_candidates(sv);
    // Automatic keys go in front, so holds for the keys handlers named are upserted after them.
    effects.anchor_keys.insert(effects.anchor_keys.begin(), std::make_move_iterator(auto_keys.begin()),
                               std::make_move_iterator(auto_keys.end()));
  }
  // Emptied before the early return, so keys that could not be used do not leak into the next
  // commit.
  std::vector<std::string> keys = std::exchange(effects.anchor_keys, {});
  if (keys.empty() || !valid) return;
  ScrollRuntime& sr = sv.scroll;
  const bool sticky_valid = t.sticky_shift.size() == t.elements.size();
  for (const std::string& key : keys) {
    std::optional<uint32_t> r = named_element(t, key);
    if (!r) continue;
    std::optional<uint32_t> q = vertical_viewport_above(t, *r);
    // Only where the last frame drew both can the distance be kept.
    if (!q || !t.painted_rects[*r] || !t.painted_rects[*q]) continue;
    const ElementRecord& R = t.elements[*r];
    ScrollAnchor a;
    a.target_key = R.key_path;
    a.viewport_key = t.elements[*q].key_path;
    const Painted qp = painted(t, *q);
    // Looks from the target up to, but not including, the viewport for the nearest element shifted
    // by sticking to the top.
    if (sticky_valid)
      for (std::optional<uint32_t> p = r; p && *p != *q; p = parent_index(t, *p)) {
        if (!(t.sticky_shift[*p] > 0)) continue;
        std::optional<StickySetting> s = scroll_config_of(sr.holds, t, *p);
        if (!s || s->edge != kStickyTop) continue;
        a.pinned_key = t.elements[*p].key_path;
        // Dividing by the paint scale turns painted units into layout units: 30 painted at scale 2
        // gives 15. The lower bound avoids division by zero.
        a.pinned_position = (painted(t, *p).y - qp.y) / std::max(paint_scale_of(t, *q), 0.0001f);
        break;
      }
    // Climbs until the parent is a virtual list; `k` is then the row. With the row's top at 200
    // and the target's at 212, `row_offset` is 12.
    for (uint32_t k = *r; k != *q;) {
      std::optional<uint32_t> m = parent_index(t, k);
      if (!m) break;
      if (is_list(sv, t.elements[*m].key_path)) {
        a.virtual_row = VirtualRowRef{t.elements[*m].key_path, std::string(t.elements[k].key().value_or(""))};
        a.row_offset = R.abs_rect[1] - t.elements[k].abs_rect[1];
        break;
      }
      k = *m;
    }
    // Negative when the target starts above the viewport's top: painted at 90 in a viewport at
    // 100, it gives -10.
    a.distance = painted(t, *r).y - qp.y;
    scroll_request_upsert(sr.holds, scroll_request::Anchor{std::move(a)});
  }
}

void scroll_anchors_apply(const ScrollPassView& sv) {
  ScrollRuntime& sr = sv.scroll;
  if (sr.holds.anchors.empty()) return;
  std::vector<ScrollAnchor> taken = std::exchange(sr.holds.anchors, {});
  for (int pass = 0;; ++pass) {
    // Anchors the commits inside took are not this operation's.
    sr.holds.anchors = std::move(taken);
    // The holds are back in place during this call because the offset steps consult them, for
    // instance to suppress pinning. What remains is taken out again below.
    scroll_offsets_update(sr, sv.tables(), &sv.pointer, 0.0f);
    taken = std::exchange(sr.holds.anchors, {});
    const ScrollTables t = sv.tables();
    if (taken.empty() || t.elements.empty()) break;
    bool set = false;
    for (const ScrollAnchor& a : taken) {
      std::optional<uint32_t> v;
      // Found again by key path in every pass, since a commit can change the indices.
      for (uint32_t i = 0; i < t.elements.size() && !v; ++i)
        if (t.elements[i].key_path == a.viewport_key && is_vertical_viewport(t.elements[i])) v = i;
      if (!v) continue;
      // A target present in the table gets no offset here; its viewport is only unpinned, and only
      // while its first virtual stack is growing.
      if (std::optional<uint32_t> target = element_with_path(t, a.target_key)) {
        if (!parent_index(t, *target) || vertical_viewport_above(t, *target) != v) continue;
        std::optional<uint32_t> stack = first_virtual_stack_child(t, *v);
        auto st = stack ? sr.stacks.find(t.elements[*stack].node_id) : sr.stacks.end();
        if (st == sr.stacks.end() || !st->second.growing) continue;
        if (auto s = sr.states.find(t.elements[*v].node_id); s != sr.states.end())
          scroll_state_apply(s->second, scroll_event::Unpin{});
        continue;
      }
      if (!a.virtual_row) continue;
      auto list = sv.lists.find(a.virtual_row->list_key);
      if (list == sv.lists.end()) continue;
      VirtualListState& L = list->second;
      auto row = L.row_index.find(a.virtual_row->row_key);
      if (row == L.row_index.end() || row->second.index > L.row_count()) continue;
      const float start = virtual_list_row_top(L, row->second.index);
      auto s = sr.states.find(t.elements[*v].node_id);
      if (s == sr.states.end()) continue;
      ScrollState& S = s->second;
      scroll_state_apply(S, scroll_event::InputMoved{});
      // With origin 0, padding 8, row top 400, row offset 12 and distance -10, the wanted offset
      // is 430; a `max_offset` of 420 would cap it to 420.
      const double wanted = double(L.origin + L.pad_start + start + a.row_offset) - double(a.distance);
      const double offset = std::min(std::max(wanted, 0.0), S.max_offset);
      // From the second pass on, a change below half a unit counts as settled and asks for no
      // further commit.
      if (pass > 0 && std::fabs(offset - S.offset) < 0.5) continue;
      S.offset = offset;
      scroll_state_at_end(S, scroll_sticks_to_end(scroll_setting_of(t.elements[*v])));
      set = true;
    }
    if (!set || !virtual_windows_stale(sv)) break;
    TurnEffects empty;
    sr.holds.anchors.clear();
    sv.commit(empty);
    // Bounds the loop to `kAnchorPasses` commits, even if the windows are still stale.
    if (pass + 1 >= kAnchorPasses) break;
  }
  sr.holds.anchors = std::move(taken);
}

}  // namespace zarn
