// The rows of a virtual stack keep their animated heights from commit to commit. New rows grow
// in from nothing, rows that left stay in place and collapse, rows whose laid-out height changed
// ease to it; and surviving rows that came back in another order get the offset from where they
// stood, so that they slide there instead of jumping.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zarn/src/runtime/commit/apply_pass.h"
#include "zarn/src/runtime/scroll/holds.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

namespace {

constexpr double kPlainDeparture = 0.15;  // s a row without growth settings shows after it left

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

void commit_stack(CommitPass& p, uint32_t list, const VirtualStackSpec&) {
  const ElementRecord& L = p.table[list];
  ScrollRuntime& scroll = p.rt.scroll;
  RowHeights& heights = scroll.row_heights;
  const double now = p.in.clock.host_time;
  auto found = scroll.stacks.find(L.node_id);
  const bool known = found != scroll.stacks.end();
  VirtualStackState rec = known ? std::move(found->second) : VirtualStackState{};
  if (known) scroll.stacks.erase(found);
  const bool may_animate = known && p.in.layout_level < 2;
  const bool quiet =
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

  // A new window size, or a landing hold on the stack, shows changed rows at their new heights.
  const bool resized = rec.viewport_w != p.in.viewport_w || rec.viewport_h != p.in.viewport_h;
  const bool held = list < p.scratch.held_marks.size() && p.scratch.held_marks[list];
  const bool change_mark = may_animate && (resized || held);
  rec.viewport_w = p.in.viewport_w;
  rec.viewport_h = p.in.viewport_h;
  const bool snap_changed = change_mark || L.motion_off || p.commit_jump;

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
    if (h == heights.end() || h->second.position <= 0.01f || quiet || p.hidden_set.count(id)) {
      if (h != heights.end()) heights.erase(h);
      rec.collapse_at.erase(id);
      continue;
    }
    if (placed.insert(id).second) order.push_back(id);
    if (!rec.collapse_at.count(id)) rec.collapse_at[id] = h->second.own_spring ? now : now + kPlainDeparture;
  }
  for (uint32_t k : rows)
    if (placed.insert(p.table[k].node_id).second) order.push_back(p.table[k].node_id);

  // The stack's own measures: the space around its rows and between them.
  if (!rows.empty()) {
    rec.space_before = p.table[rows.front()].abs_rect[1] - L.abs_rect[1];
    rec.space_after = L.abs_rect[3] - p.table[rows.back()].abs_rect[3];
    if (rows.size() >= 2) rec.gap = std::max(p.table[rows[1]].abs_rect[1] - p.table[rows[0]].abs_rect[3], 0.0f);
  } else {
    rec.space_after = (L.abs_rect[3] - L.abs_rect[1]) - rec.space_before;
  }

  std::vector<uint32_t> grown;
  for (uint32_t k : rows) {
    const ElementRecord& r = p.table[k];
    const float H = r.abs_rect[3] - r.abs_rect[1];
    rec.collapse_at.erase(r.node_id);
    auto [it, fresh] = heights.try_emplace(r.node_id);
    MotionAxis& a = it->second;
    const bool pinned = row_pinned(fresh ? nullptr : &a);
    a.own_spring = row_spring(r);
    if (fresh) {
      if (quiet || r.fresh_subtree || pinned) {
        a.position = a.target = H;
      } else {
        scroll_animator_retarget(a, H);  // grows in from nothing
        grown.push_back(k);
      }
      continue;
    }
    const bool changed = snap_changed && !r.live_growth && std::fabs(H - a.target) > 1e-4f;
    if (quiet || pinned || changed) {
      snap(a, H);
      continue;
    }
    // A row whose content still arrives never gives back height it shows, unless a picture in
    // it changed its size.
    const float to = r.live_growth && p.cs.marked_nodes.empty() ? std::max(std::min(a.position, a.target), H) : H;
    if (std::fabs(to - a.target) > 1e-4f) {
      if (to > a.target + 1e-4f) grown.push_back(k);
      scroll_animator_retarget(a, to);
    }
  }
  if (viewport) viewport_follows_rows(p, *viewport, rows, grown);

  RowReorderRecord& offsets = p.cs.reorder[L.node_id];
  offsets.offsets.clear();
  if (!(p.commit_jump || L.motion_off || p.in.relayout_first || !known || p.in.layout_level >= 2 ||
        p.cs.reduced_motion))
    reorder_offsets(rec.children, order, heights, rec.gap, offsets);

  rec.growing = false;
  for (uint64_t id : order)
    if (auto h = heights.find(id); h != heights.end())
      rec.growing = rec.growing || h->second.target > h->second.position + 1.0f / 128.0f;
  rec.children = std::move(order);
  scroll.stacks.emplace(L.node_id, std::move(rec));
}

}  // namespace

void stack_rows_commit(CommitPass& p) {
  for (uint32_t i = 0; i < p.table.size(); ++i)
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
}

}  // namespace zarn
