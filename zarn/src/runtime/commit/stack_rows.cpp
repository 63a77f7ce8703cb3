// The rows of a virtual stack keep their animated heights from commit to commit. New rows grow
// in from nothing, rows that left stay in place and collapse, rows whose laid-out height changed
// ease to it; and surviving rows that came back in another order get the offset from where they
// stood, so that they slide there instead of jumping.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zarn/src/el/key_path.h"
#include "zarn/src/runtime/commit/apply_pass.h"
#include "zarn/src/runtime/scroll/holds.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"
#include "zarn/src/text/layout_data.h"

namespace zarn {

namespace {

constexpr double kPlainDeparture = 0.15;  // s a row without growth settings shows after it left
constexpr double kHoldShort = 0.12;       // s new heights wait after the stack's width changed
constexpr double kHoldLong = 0.4;         // s a row whose content arrives may shrink after it

const VirtualStackSpec* stack_spec(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p ? p->virtual_stack.get() : nullptr;
}

// The row's own spring, from its growth settings: none without them.
std::optional<OwnSpring> row_spring(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  if (!p || !p->growth) return std::nullopt;
  const GrowthSpec& g = *p->growth;
  return OwnSpring{g.tag, g.a, g.b, g.c};
}

// The nearest vertical viewport around the stack.
std::optional<uint32_t> viewport_above(std::span<const ElementRecord> table, uint32_t stack) {
  for (std::optional<uint64_t> a = table[stack].parent; a; a = table[*a].parent) {
    commit_check_index(table.size(), *a);
    if (scroll_setting_of(table[*a]) != 2 && scroll_axes_of(table[*a]) != 1) return uint32_t(*a);
  }
  return std::nullopt;
}

void snap(MotionAxis& a, float h) {
  axis_reset_to_rest(a);
  a.position = a.target = h;
}

// Old position minus new position of every surviving row whose place along the stack changed.
void reorder_offsets(const std::vector<uint64_t>& before, const std::vector<uint64_t>& now, const RowHeights& rows,
                     float gap, RowReorderRecord& out) {
  if (before == now || rows.empty() || before.empty()) return;
  std::unordered_map<uint64_t, size_t> old_index;
  for (size_t i = 0; i < before.size(); ++i)
    if (rows.count(before[i])) old_index.emplace(before[i], i);
  std::vector<std::pair<uint64_t, size_t>> pairs;
  for (uint64_t id : now)
    if (auto it = old_index.find(id); it != old_index.end()) pairs.push_back(*it);
  if (pairs.size() < 2) return;
  bool kept_order = true;
  for (size_t i = 1; i < pairs.size(); ++i) kept_order = kept_order && pairs[i].second > pairs[i - 1].second;
  if (kept_order) return;
  auto extent = [&](uint64_t id) {
    auto it = rows.find(id);
    return it == rows.end() ? 0.0f : it->second.position;
  };
  std::vector<std::pair<uint64_t, size_t>> by_old = pairs;
  std::sort(by_old.begin(), by_old.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::unordered_map<uint64_t, float> was;
  float y = 0;
  for (const auto& [id, i] : by_old) {
    was[id] = y;
    y += extent(id) + gap;
  }
  y = 0;
  for (const auto& [id, i] : pairs) {
    const float d = was.at(id) - y;
    if (std::fabs(d) > 1.0f / 64.0f) out.offsets[id] = d;
    y += extent(id) + gap;
  }
}

// What the viewport keeps while rows grow: anchors on what stands before a row growing under a
// viewport that follows its end would hold the view against the growth, so they go; a reveal
// of the viewport's end moves on to a row that is new at the end.
// The viewport loses what the cut rows lost, so that what it shows stays still; when it cannot
// take the rows' whole remaining shrink, the rows say how much of it reaches the anchors.
void cuts_reach_viewport(CommitPass& p, uint32_t viewport, const std::vector<std::pair<uint64_t, float>>& cuts,
                         float sum) {
  ScrollRuntime& scroll = p.rt.scroll;
  auto state = scroll.states.find(p.table[viewport].node_id);
  if (state == scroll.states.end()) return;
  ScrollState& s = state->second;
  if (sum > 0) {
    s.offset = std::max(s.offset - double(sum), 0.0);
    s.max_offset = std::max(s.max_offset - double(sum), 0.0);
    if (auto* anim = std::get_if<scroll_mode::Animating>(&s.mode.kind); anim && anim->anim_target_kind != kAnimateToEnd)
      anim->anim_target = std::max(anim->anim_target - double(sum), 0.0);
  }
  if (cuts.empty() || scroll.row_heights.empty()) return;
  double room = s.max_offset - s.offset;
  float remaining = 0;
  for (const auto& [row, jump] : cuts) {
    room -= double(jump);
    if (auto h = scroll.row_heights.find(row); h != scroll.row_heights.end())
      remaining += h->second.position - h->second.target;
  }
  if (!(remaining > 1.0f) || !(room < double(remaining))) return;
  const float progress = float(1.0 - std::max(room, 0.0) / double(remaining));
  for (const auto& [row, jump] : cuts)
    if (auto h = scroll.row_heights.find(row); h != scroll.row_heights.end()) h->second.coupling = progress;
}

void viewport_follows_rows(CommitPass& p, uint32_t viewport, const std::vector<uint32_t>& rows,
                           const std::vector<uint32_t>& grown) {
  ScrollRuntime& scroll = p.rt.scroll;
  const std::string& vkey = p.table[viewport].key_path;
  auto state = scroll.states.find(p.table[viewport].node_id);
  const bool following = state != scroll.states.end() && scroll_pinned(state->second);
  for (uint32_t k : grown) {
    if (!following) continue;
    uint32_t end = k + 1;
    while (end < p.table.size() && p.table[end].parent && *p.table[end].parent >= k) ++end;
    std::erase_if(scroll.holds.anchors, [&](const ScrollAnchor& a) {
      if (a.viewport_key != vkey) return false;
      for (uint32_t i = 0; i < end; ++i)
        if (p.table[i].key_path == a.target_key) return true;
      return false;
    });
  }
  if (!rows.empty() && !p.scene_index(p.table[rows.back()].node_id))
    scroll_request_merge(scroll.holds, scroll_request::RetargetReveal{vkey, p.table[rows.back()].key_path});
}

// What a row keeps in view below its fold: an element inside it, stuck to its viewport by the
// last paint, that an anchor keeps in place.
struct StickyTarget {
  float shift = 0;  // how far the last paint pushed it
  std::string key;  // its key path
};

std::optional<uint32_t> old_index_of(const CommitPass& p, uint64_t node) {
  auto it = p.rt.id_index.find(node);
  if (it == p.rt.id_index.end() || it->second >= p.old_table.size() || p.old_table[it->second].node_id != node)
    return std::nullopt;
  return it->second;
}

uint32_t subtree_end(std::span<const ElementRecord> table, uint32_t k) {
  uint32_t end = k + 1;
  while (end < table.size() && table[end].parent && *table[end].parent >= k) ++end;
  return end;
}

// The first anchor that pins a descendant of the row, when that descendant lies beyond the row's
// new height and the last paint pushed it by more than half a pixel.
std::optional<StickyTarget> sticky_target(const CommitPass& p, uint32_t row, float H) {
  const LastPaint& last = p.in.paint;
  const std::vector<ScrollAnchor>& anchors = p.rt.scroll.holds.anchors;
  if (!p.in.unseen_presence || anchors.empty() || last.sticky.size() != p.old_table.size()) return std::nullopt;
  const std::string& rk = p.table[row].key_path;
  const std::string* key = nullptr;
  for (const ScrollAnchor& a : anchors) {
    if (a.pinned_key && key_path_under(*a.pinned_key, rk)) {
      key = &*a.pinned_key;
      break;
    }
  }
  if (!key) return std::nullopt;
  const uint32_t end = subtree_end(p.table, row);
  for (uint32_t i = row + 1; i < end; ++i) {
    if (p.table[i].key_path != *key) continue;
    if (p.table[i].abs_rect[3] - p.table[row].abs_rect[1] + 0.5f < H) return std::nullopt;
    const std::optional<uint32_t> old = old_index_of(p, p.table[i].node_id);
    if (!old || !(last.sticky[*old] > 0.5f)) return std::nullopt;
    return StickyTarget{last.sticky[*old], *key};
  }
  return std::nullopt;
}

// What a row whose content still arrives does not count yet of its last line of revealed,
// wrapping text while that line is only partly filled: the fuller the line, the less. None
// without such a text.
std::optional<float> text_hold_back(const CommitPass& p, uint32_t row) {
  for (uint32_t i = subtree_end(p.table, row); i-- > row;) {
    const ElementRecord& e = p.table[i];
    const TextContent* t = e.text.get();
    if (!t || !(t->reveal_duration >= 0) || t->wrap_a != 1) continue;
    const TextLayout* single = e.text_layout ? std::get_if<TextLayout>(&*e.text_layout) : nullptr;
    if (!single) return std::nullopt;
    const std::vector<text_engine::LineRecord>& lines = (*single)->lines;
    if (lines.empty()) return 0.0f;
    const float s = p.in.device_scale > 0 ? p.in.device_scale : 1.0f;
    const float room = std::max((e.rect[2] - e.insets()[0] - e.insets()[2]) * s, 1.0f);
    const text_engine::LineRecord& last = lines.back();
    const float fill = std::clamp(last.advance / room, 0.0f, 1.0f);
    const float k = lines.size() == 1 ? 0.52f : 0.82f;
    return std::round((1.0f - fill) * (last.height / s) * k * 64.0f) / 64.0f;
  }
  return std::nullopt;
}

// The height at which the row's shown part ended in the last frame (the bottom of its viewport
// or of the window), in the row's animated units; +infinity when that is not known.
// `viewport` is the node id of the viewport around the stack, 0 without one.
float fold_limit(const CommitPass& p, uint64_t node, uint64_t viewport, const MotionAxis& a) {
  constexpr float kNone = std::numeric_limits<float>::infinity();
  const LastPaint& last = p.in.paint;
  if (!p.in.unseen_presence || last.rects.size() != p.old_table.size()) return kNone;
  const std::optional<uint32_t> old = old_index_of(p, node);
  if (!old) return kNone;
  const float e = a.position;
  const std::array<float, 4>& r = last.rects[*old];
  const float ratio = r[3] / e;
  if (!(e > 0.5f) || !(ratio > 0.01f)) return kNone;
  float bottom = p.in.viewport_h;
  if (const std::optional<uint32_t> v = viewport != 0 ? old_index_of(p, viewport) : std::nullopt)
    bottom = std::min(bottom, last.rects[*v][1] + last.rects[*v][3]);
  return e + (bottom - r[1] - r[3]) / ratio;
}

void commit_stack(CommitPass& p, uint32_t list, const VirtualStackSpec&) {
  const ElementRecord& L = p.table[list];
  ScrollRuntime& scroll = p.rt.scroll;
  RowHeights& heights = scroll.row_heights;
  const double now = p.in.clock.host_time;
  const float hint = 1.15f * (p.in.transition ? p.in.transition->layout.duration : 0.0f);
  auto found = scroll.stacks.find(L.node_id);
  const bool known = found != scroll.stacks.end();
  VirtualStackState rec = known ? std::move(found->second) : VirtualStackState{};
  if (known) scroll.stacks.erase(found);
  const bool may_animate = known && p.in.layout_level < 2;
  const bool motion_off =
      p.commit_quiet || L.motion_off || !may_animate || p.first_commit || p.cs.reduced_motion != 0;

  // Rows grow and collapse while the viewport follows its end or a hold keeps an element in it;
  // in a viewport at rest they snap, except a row still moving while a reveal holds the viewport.
  bool idle = false, revealing = false;
  const std::optional<uint32_t> viewport = viewport_above(p.table, list);
  if (viewport) {
    const std::string& vkey = p.table[*viewport].key_path;
    auto s = scroll.states.find(p.table[*viewport].node_id);
    const bool kept = std::any_of(scroll.holds.anchors.begin(), scroll.holds.anchors.end(),
                                  [&](const ScrollAnchor& a) { return a.viewport_key == vkey; });
    idle = s != scroll.states.end() && !scroll_pinned(s->second) && !kept;
    revealing = std::any_of(scroll.holds.reveals.begin(), scroll.holds.reveals.end(),
                            [&](const RevealHold& r) { return r.viewport_key == vkey; });
  }
  auto row_pinned = [&](const MotionAxis* a) { return idle && !(revealing && a && !axis_settled(*a)); };
  const uint64_t viewport_id = viewport ? p.table[*viewport].node_id : 0;

  std::vector<uint32_t> rows;
  for (uint32_t k = list + 1; k < p.table.size() && p.table[k].parent; ++k) {
    if (*p.table[k].parent == list) rows.push_back(k);
    if (*p.table[k].parent < list) break;
  }
  std::unordered_set<uint64_t> current;
  for (uint32_t k : rows) current.insert(p.table[k].node_id);

  // The working order: rows that left keep their place among the new ones while they collapse.
  std::vector<uint64_t> order;
  std::unordered_set<uint64_t> placed;
  size_t next = 0;
  for (uint64_t id : rec.children) {
    if (current.count(id)) {
      if (placed.count(id)) continue;
      while (next < rows.size()) {
        const uint64_t n = p.table[rows[next++]].node_id;
        if (placed.insert(n).second) order.push_back(n);
        if (n == id) break;
      }
      if (placed.insert(id).second) order.push_back(id);
      continue;
    }
    auto h = heights.find(id);
    if (h == heights.end() || h->second.position <= 0.01f || motion_off || p.hidden_set.count(id)) {
      if (h != heights.end()) heights.erase(h);
      rec.collapse_at.erase(id);
      continue;
    }
    if (placed.insert(id).second) order.push_back(id);
    if (!rec.collapse_at.count(id)) rec.collapse_at[id] = h->second.own_spring ? now : now + kPlainDeparture;
  }
  for (uint32_t k : rows)
    if (placed.insert(p.table[k].node_id).second) order.push_back(p.table[k].node_id);

  // A new window size, or a landing hold on the stack, shows changed rows at their new heights.
  // A new width holds the rows' new heights back for a moment, while text rewraps, unless the
  // viewport is at rest.
  // The stack's width at its last commit is its width in the table that commit left.
  const std::optional<uint32_t> before = old_index_of(p, L.node_id);
  const float width = L.rect[2], last_width = before ? p.old_table[*before].rect[2] : width;
  bool change_mark = false;
  if (!may_animate) {
    rec.retarget_not_before.reset();
    rec.queued_targets.clear();
  } else {
    const bool resized = rec.viewport_w != p.in.viewport_w || rec.viewport_h != p.in.viewport_h;
    change_mark = resized || (list < p.scratch.held_marks.size() && p.scratch.held_marks[list]);
    bool moving = !rec.queued_targets.empty();
    for (uint64_t id : order)
      if (auto h = heights.find(id); h != heights.end()) moving = moving || !axis_settled(h->second);
    const bool quiet = idle && !(revealing && moving);
    if (p.first_commit || quiet || p.cs.reduced_motion != 0) {
      rec.retarget_not_before.reset();
      rec.queued_targets.clear();
    } else {
      if (std::fabs(width - last_width) > 0.25f) rec.retarget_not_before = now + kHoldShort;
      std::erase_if(rec.queued_targets, [&](const auto& q) { return !current.count(q.first); });
    }
  }
  rec.viewport_w = p.in.viewport_w;
  rec.viewport_h = p.in.viewport_h;
  const bool snap_changed = change_mark || L.motion_off || p.commit_jump;
  // Queued targets wait for the short deadline; until the long one a row whose content still
  // arrives may give back height, as its text rewraps.
  const bool holding = rec.retarget_not_before && now < *rec.retarget_not_before;
  const bool long_hold = rec.retarget_not_before && now < *rec.retarget_not_before + (kHoldLong - kHoldShort);

  // The stack's own measures: the space around its rows and between them.
  if (!rows.empty()) {
    rec.space_before = p.table[rows.front()].abs_rect[1] - L.abs_rect[1];
    rec.space_after = L.abs_rect[3] - p.table[rows.back()].abs_rect[3];
    if (rows.size() >= 2) rec.gap = std::max(p.table[rows[1]].abs_rect[1] - p.table[rows[0]].abs_rect[3], 0.0f);
  } else {
    rec.space_after = (L.abs_rect[3] - L.abs_rect[1]) - rec.space_before;
  }

  std::vector<uint32_t> grown;
  std::vector<std::pair<uint64_t, float>> cuts;  // rows cut under a sticky element, with their own jump
  float cut_sum = 0;
  for (uint32_t k : rows) {
    const ElementRecord& r = p.table[k];
    float H = r.abs_rect[3] - r.abs_rect[1];
    rec.collapse_at.erase(r.node_id);
    auto [it, fresh] = heights.try_emplace(r.node_id);
    MotionAxis& a = it->second;
    const bool pinned = row_pinned(fresh ? nullptr : &a);
    if (r.live_growth && may_animate && !p.first_commit && p.cs.reduced_motion == 0 && !pinned)
      if (const std::optional<float> back = text_hold_back(p, k)) H = std::max(H - *back, 0.0f);
    const float fold = fresh ? std::numeric_limits<float>::infinity() : fold_limit(p, r.node_id, viewport_id, a);
    const std::optional<StickyTarget> sticky = sticky_target(p, k, H);
    const bool had_spring = a.own_spring.has_value();
    // A row whose content still arrives follows it with the stack's spring.
    a.own_spring = r.live_growth ? std::nullopt : row_spring(r);
    if (!a.own_spring) a.hold.reset();
    if (!had_spring) a.shrinking = false;
    a.jump_limit = fold;
    if (fresh) {
      if (motion_off || r.fresh_subtree || pinned) {
        a.position = a.target = H;
      } else {
        a.min_duration = hint;
        scroll_animator_retarget(a, H);  // grows in from nothing
        grown.push_back(k);
      }
      continue;
    }
    const bool changed = snap_changed && !r.live_growth && std::fabs(H - a.target) > 1e-4f;
    if (motion_off || pinned || changed) {
      const std::optional<OwnSpring> own = a.own_spring;
      snap(a, H);
      a.own_spring = own;
      rec.queued_targets.erase(r.node_id);
      continue;
    }
    // A row whose content still arrives never gives back height it shows, unless a picture in
    // it changed its size or the stack's width just changed.
    const float to = r.live_growth && p.cs.marked_nodes.empty() && !long_hold
                         ? std::max(std::min(a.position, a.target), H)
                         : H;
    if (holding) {
      rec.queued_targets[r.node_id] = to;
      continue;
    }
    rec.queued_targets.erase(r.node_id);
    if (std::fabs(to - a.target) <= 1e-4f) continue;
    a.min_duration = hint;
    if (to > a.target + 1e-4f) grown.push_back(k);
    const float before = a.position, was = a.target;
    scroll_animator_retarget(a, to);
    // A row shrinking under an element stuck to its viewport loses at once what that element
    // was pushed by, so that it does not slide away from its place.
    if (sticky && to < was - 1e-4f && a.own_spring && a.position > a.target + 0.01f) {
      cuts.emplace_back(r.node_id, before - a.position);
      const float rest = payout_at(a.payout, a.position);
      const float cut = std::max(std::min(a.position - a.target, sticky->shift), 0.0f);
      const float from = a.position;
      a.position -= cut;
      a.start_distance = std::fabs(a.target - a.position);
      a.payout = Payout{1, rest + from, -1.0f};
      cut_sum += cut;
      scroll.row_key_paths[r.node_id] = sticky->key;
    }
  }
  if (viewport) cuts_reach_viewport(p, *viewport, cuts, cut_sum);
  if (viewport) viewport_follows_rows(p, *viewport, rows, grown);

  RowReorderRecord& offsets = p.cs.reorder[L.node_id];
  offsets.offsets.clear();
  if (!(p.commit_jump || L.motion_off || p.in.relayout_first || !known || p.in.layout_level >= 2 ||
        p.cs.reduced_motion))
    reorder_offsets(rec.children, order, heights, rec.gap, offsets);

  rec.growing = !rec.queued_targets.empty();
  for (uint64_t id : order)
    if (auto h = heights.find(id); h != heights.end())
      rec.growing = rec.growing || h->second.target > h->second.position + 1.0f / 128.0f;
  rec.children = std::move(order);
  scroll.stacks.emplace(L.node_id, std::move(rec));
}

}  // namespace

void stack_rows_commit(CommitPass& p) {
  for (uint32_t i = 0; p.notes.stacks && i < p.table.size(); ++i)
    if (const VirtualStackSpec* spec = stack_spec(p.table[i])) commit_stack(p, i, *spec);
  // A stack that left takes its rows' heights along.
  for (auto it = p.rt.scroll.stacks.begin(); it != p.rt.scroll.stacks.end();) {
    if (p.alive(it->first)) {
      ++it;
      continue;
    }
    for (uint64_t row : it->second.children) p.rt.scroll.row_heights.erase(row);
    p.cs.reorder.erase(it->first);
    it = p.rt.scroll.stacks.erase(it);
  }
  std::erase_if(p.rt.scroll.row_key_paths,
                [&](const auto& e) { return !p.rt.scroll.row_heights.contains(e.first); });
}

}  // namespace zarn
