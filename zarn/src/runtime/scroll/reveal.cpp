/*
 * Scrolls a keyed target into view. The target's vertical band is found among the laid-out
 * elements or, failing that, from a virtual list's row positions; `align` turns it into an offset,
 * and the merge with the scroll holds decides whether that offset is applied. `reveal_request_run`
 * repeats this while the new offset exposes rows that are not laid out, committing between passes
 * so that the next one measures better. Only then does it put the offset back near its old place
 * and animate to the result. The horizontal reveal comes last and always jumps.
 */
#include "zarn/src/runtime/scroll/reveal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zarn/src/runtime/key_index/key_index.h"
#include "zarn/src/runtime/scroll/bottom.h"
#include "zarn/src/runtime/scroll/key_lookup.h"
#include "zarn/src/runtime/scroll/list_window.h"
#include "zarn/src/runtime/scroll/offset_bounds.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

namespace {

constexpr double kSpringSpeedBound = 19.634954;  // 2 pi / 0.32 s, the default spring's pace

// An element without a parent is in scope whatever the scope says.
bool parent_in_scope(const ScrollTables& t, uint32_t i, std::optional<std::string_view> scope) {
  std::optional<uint32_t> p = parent_index(t, i);
  return !p || key_path_has_segment(t.elements[*p].key_path, scope);
}

float top_of(const ElementRecord& r) { return r.abs_rect[1]; }
float height_of(const ElementRecord& r) { return r.abs_rect[3] - r.abs_rect[1]; }

// NaN is a meaningful margin: the alignment code reads it as half of the free space, which centres
// the target.
float reveal_margin_of(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p ? float(p->reveal_margin) : 0.0f;
}

ScrollState* state_of_node(const ScrollPassView& sv, uint64_t node) {
  auto it = sv.scroll.states.find(node);
  return it == sv.scroll.states.end() ? nullptr : &it->second;
}

// Measured from the viewport's top edge in content coordinates, so a top compares directly with a
// scroll offset.
struct Band {
  double top = 0, extent = 0;
};

// `adjusted` gives the offset to scroll to; `raw` is the plain layout and only helps decide
// whether to stick to the end. The two differ for targets inside a virtual stack.
struct Found {
  Band raw, adjusted;
  double content_bottom = 0;
  double viewport_height = 0;
  std::string viewport_key;
};

// Rows of a virtual stack that are still growing in stand where their animated heights put them.
Band stack_adjusted(const ScrollPassView& sv, const ScrollTables& t, const RevealTarget& target, uint32_t viewport,
                    Band raw) {
  const ScrollRuntime& sr = sv.scroll;
  const float vtop = top_of(t.elements[viewport]);
  uint32_t child = target.element;
  // Climbs from the target to the viewport and stops at the first stack with state; `child` trails
  // one step behind, so it is the stack's row on the path. The viewport itself is tested before
  // the loop ends.
  for (std::optional<uint32_t> a = parent_index(t, target.element); a; child = *a, a = parent_index(t, *a)) {
    const ElementRecord& stack = t.elements[*a];
    auto st = virtual_stack_of(stack) ? sr.stacks.find(stack.node_id) : sr.stacks.end();
    if (st != sr.stacks.end()) {
      const VirtualStackState& s = st->second;
      const uint64_t path_child = t.elements[child].node_id;
      uint32_t n = 0;
      float sum = 0;
      for (uint64_t row : s.children) {
        if (row == path_child) break;
        // A row without an animated height adds neither its height nor a gap.
        if (auto h = sr.row_heights.find(row); h != sr.row_heights.end()) {
          ++n;
          sum += h->second.position;
        }
      }
      Band b;
      // Two rows of 40 and 60 before the target, a gap of 8 and a stack starting 100 below the
      // viewport's top, without space before, give 16 + 100 + 100 = 216.
      b.top = double(float(n) * s.gap + sum + (top_of(stack) - vtop + s.space_before));
      // A target that is the row itself takes the row's animated height; one deeper inside adds
      // its distance from the row's top and keeps its own extent.
      if (target.by_key && child == target.element) {
        auto h = sr.row_heights.find(path_child);
        b.extent = h != sr.row_heights.end() ? double(h->second.position) : double(height_of(t.elements[child]));
      } else {
        b.top += double(target.top - top_of(t.elements[child]));
        b.extent = raw.extent;
      }
      return b;
    }
    if (*a == viewport) break;
  }
  return raw;
}

// Empty pieces are kept, so an empty path has one empty segment. The views point into `path`,
// which must outlive them.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  for (size_t from = 0;;) {
    const size_t slash = path.find('/', from);
    out.push_back(path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
    if (slash == std::string_view::npos) return out;
    from = slash + 1;
  }
}

// The prefix's segments end the list's path ("#" levels of the path skipped).
bool path_ends_with(const std::vector<std::string_view>& path, std::string_view prefix) {
  const std::vector<std::string_view> want = segments(prefix);
  size_t p = path.size();
  // Compares from the last segment backwards. The path "list/#3/body" ends with "list/body"; a
  // wanted segment that itself begins with '#' never matches.
  for (size_t w = want.size(); w-- > 0;) {
    while (p > 0 && !path[p - 1].empty() && path[p - 1].front() == '#') --p;
    if (p == 0 || path[p - 1] != want[w]) return false;
    --p;
  }
  return true;
}

// Resolves the key to a row of one virtual list: as a row key, as the list's path and a row key,
// or as a row key and something inside the row.
std::optional<uint64_t> list_row_of(const VirtualListState& list, std::string_view list_path, std::string_view key) {
  auto row = [&](std::string_view k) -> std::optional<uint64_t> {
    auto it = list.row_index.find(std::string(k));
    if (it == list.row_index.end()) return std::nullopt;
    return it->second.index;
  };
  if (auto r = row(key)) return r;
  const std::vector<std::string_view> path = segments(list_path);
  // Splits from the last slash to the first, so the longest list prefix wins: "a/b/c" is tried as
  // "a/b" with row "c", then as "a" with row "b/c".
  for (size_t slash = key.size(); (slash = key.rfind('/', slash == 0 ? 0 : slash - 1)) != std::string_view::npos;) {
    if (path_ends_with(path, key.substr(0, slash)))
      if (auto r = row(key.substr(slash + 1))) return r;
    if (slash == 0) break;
  }
  // Here the shortest row key wins, "a" before "a/b", and the whole row stands in for the thing
  // inside it.
  for (size_t slash = key.find('/'); slash != std::string_view::npos; slash = key.find('/', slash + 1))
    if (auto r = row(key.substr(0, slash))) return r;
  return std::nullopt;
}

std::optional<Found> find_in_virtual_list(const ScrollPassView& sv, const ScrollTables& t,
                                          std::optional<std::string_view> scope, std::string_view key) {
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    const std::string& path = t.elements[i].key_path;
    if (!key_path_has_segment(path, scope)) continue;
    auto it = sv.lists.find(path);
    if (it == sv.lists.end()) continue;
    VirtualListState& list = it->second;
    std::optional<uint64_t> r = list_row_of(list, path, key);
    // An index past the current row count is not usable, and the search goes on with the next
    // list.
    if (!r || *r >= list.row_count()) continue;
    const float start = virtual_list_row_top(list, *r);
    // A row not measured yet counts with the list's estimate, so this band can be off until the
    // row is laid out; a further pass corrects it.
    auto measured = list.row_index.find(list.row_keys[*r]);
    const float height = measured != list.row_index.end() && measured->second.measured ? *measured->second.measured
                                                                                        : list.estimate;
    const float extent = virtual_list_content_end(list);
    Found f;
    f.raw = f.adjusted = Band{double(list.origin + list.pad_start + start), double(height)};
    f.content_bottom = double(list.origin + list.pad_start + extent + list.pad_end);
    f.viewport_height = double(list.viewport_extent);
    f.viewport_key = list.viewport_key;
    return f;
  }
  return std::nullopt;
}

std::optional<Found> find_band(const ScrollPassView& sv, const ScrollTables& t, std::optional<std::string_view> scope,
                               std::string_view key) {
  std::optional<RevealTarget> target = reveal_target_find(t, scope, key);
  // The virtual lists are asked both when no element matches and when the match has no vertical
  // viewport above it.
  if (!target) return find_in_virtual_list(sv, t, scope, key);
  std::optional<uint32_t> v = vertical_viewport_above(t, target->element);
  if (!v) return find_in_virtual_list(sv, t, scope, key);
  const ElementRecord& vp = t.elements[*v];
  Found f;
  f.raw = Band{double(target->top - top_of(vp)), double(target->extent)};
  f.adjusted = stack_adjusted(sv, t, *target, *v, f.raw);
  // Only the viewport's direct live children are measured; with none, the bottom stays 0.
  LiveChildren walk = live_children(*v);
  double bottom = 0;
  while (std::optional<uint32_t> c = live_children_next(t, walk))
    bottom = std::max(bottom, double(t.elements[*c].abs_rect[3] - top_of(vp)));
  f.content_bottom = bottom;
  f.viewport_height = double(height_of(vp));
  f.viewport_key = vp.key_path;
  return f;
}

// The least offset that shows the band with the margin, or the one that centres it.
double align(Band b, double vh, double cur, double margin, bool center) {
  // The margin never exceeds half of the free space, so both margins fit. A band at 500 of height
  // 40 with margin 16, in a viewport of 400 at offset 0, spans 484 to 556 and needs offset 156.
  const double half = std::max((vh - b.extent) * 0.5, 0.0);
  if (center) return std::max(b.top - half, 0.0);
  const double m = std::isnan(margin) ? half : std::min(margin, half);
  const double start = b.top - m, end = b.top + b.extent + m;
  // Keeps the offset when a band taller than the viewport already fills it. A band that fits and
  // is fully shown falls through to the last return instead.
  if (cur >= start && cur + vh <= end) return cur;
  if (cur > start) return start;
  if (end > cur + vh) return end - vh;
  return cur;
}

std::optional<std::string_view> view(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  return std::string_view(*s);
}

}  // namespace

std::optional<RevealTarget> reveal_target_find(const ScrollTables& t, std::optional<std::string_view> scope,
                                               std::string_view key) {
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    const ElementRecord& r = t.elements[i];
    // Among duplicate keys the first in table order wins, except that elements masked by an exit
    // are passed over.
    if (!key_names(key, r) || scroll_exit_masked(t, i) || !parent_in_scope(t, i, scope)) continue;
    return RevealTarget{i, top_of(r), height_of(r), true};
  }
  // Link targets come second. The final false tells `stack_adjusted` to place them by their
  // distance inside the row, not as the row.
  if (std::optional<LinkTarget> l = link_target_by_key(t, scope, key); l && !scroll_exit_masked(t, l->element))
    return RevealTarget{l->element, l->rect.y0, std::max(l->rect.y1 - l->rect.y0, 0.0f), false};
  return std::nullopt;
}

bool virtual_windows_stale(const ScrollPassView& sv) {
  if (sv.lists.empty()) return false;
  const ScrollTables t = sv.tables();
  for (auto& [key, list] : sv.lists)
    if (virtual_list_window_stale(t, sv.scroll.states, key, list)) return true;
  return false;
}

RevealVisibility reveal_check_visible(const ScrollPassView& sv, std::string_view viewport_key,
                                      std::string_view target_key) {
  const ScrollTables t = sv.tables();
  const size_t n = t.elements.size();
  const std::span<const float> shift = t.sticky_shift;
  // The shifts and painted rects are indexed by element below, so tables whose sizes disagree are
  // answered before any lookup.
  if (n == 0 || shift.size() != n || t.painted_rects.size() != n) return {};
  auto rect = [&](uint32_t i) -> std::pair<float, float> {
    const std::optional<ElementBox>& b = t.painted_rects[i];
    return b ? std::pair{b->y, b->height} : std::pair{0.0f, 0.0f};
  };
  auto sticky_counts = [&](uint32_t i) {
    const ElProps* p = t.elements[i].semantics.get();
    return !p || !p->sticky || p->sticky->edge != 2;
  };
  std::optional<uint32_t> v = element_with_path(t, viewport_key);
  if (!v) return {};
  const auto [vy, vh] = rect(*v);
  std::optional<uint32_t> target;
  for (uint32_t i = 0; i < n && !target; ++i)
    if ((t.elements[i].key() && *t.elements[i].key() == target_key) || t.elements[i].key_path == target_key) target = i;
  std::optional<uint32_t> stuck;
  if (target) {
    // A target carried by a shifted sticky element is painted away from its layout place. If its
    // painted rect lies in the viewport, within 0.5, nothing scrolls; otherwise the layout place
    // would pull the view away from something already visible.
    for (std::optional<uint32_t> e = target; e && *e != *v; e = parent_index(t, *e)) {
      if (shift[*e] != 0 && sticky_counts(*e)) {
        stuck = *e;
        break;
      }
    }
    if (stuck) {
      const auto [ty, th] = rect(*target);
      if (ty >= vy - 0.5f && ty + th <= vy + vh + 0.5f) return {false, double(ty + th)};
    }
  }
  float inset = 0;
  for (uint32_t e = 0; e < n; ++e) {
    // Only elements pushed down can cover the top. The sticky element that carries the target is
    // left out, since it does not hide its own content.
    if (!(shift[e] > 0) || !t.elements[e].parent || !sticky_counts(e) || e == stuck) continue;
    if (vertical_viewport_above(t, e) != v) continue;
    const auto [ey, eh] = rect(e);
    // A header painted from 100 to 140 in a viewport whose top is at 100 gives an inset of 40; of
    // several, the lowest bottom edge counts.
    inset = std::max(inset, ey + eh - vy);
  }
  return {true, double(inset)};
}

RevealPass scroll_reveal(const ScrollPassView& sv, std::optional<std::string_view> scope, std::string_view target_key,
                         bool center, bool first_pass, bool recommit_flag) {
  RevealPass out;
  ScrollTables t = sv.tables();
  std::optional<Found> found = find_band(sv, t, scope, target_key);
  if (!found) return out;
  const RevealVisibility vis = reveal_check_visible(sv, found->viewport_key, target_key);
  if (!vis.needs_reveal) return out;
  // Extends the band upward by the covered height, so that the target lands below the sticky
  // headers: top 500 and extent 40 with an inset of 40 become 460 and 80.
  for (Band* b : {&found->raw, &found->adjusted}) {
    b->top -= vis.value;
    b->extent += vis.value;
  }
  std::optional<uint64_t> node = node_of_key(t, found->viewport_key);
  std::optional<uint32_t> vi = node ? element_of_node(t, *node) : std::nullopt;
  ScrollState* s = vi ? state_of_node(sv, *node) : nullptr;
  if (!s) return out;
  const ElementRecord& vp = t.elements[*vi];
  float margin = 0;
  if (std::optional<uint32_t> m = element_named_by_key(t, found->viewport_key)) margin = reveal_margin_of(t.elements[*m]);
  const auto* animating = std::get_if<scroll_mode::Animating>(&s->mode.kind);
  const bool was_animating = animating != nullptr;
  // Copied out now because `animating` points into the mode, which the calls below may replace.
  const float anim_velocity = animating ? animating->anim_velocity : 0.0f;
  // `scroll_max_bound` never answers less than 0, which `std::clamp` below relies on for its
  // bounds.
  s->max_offset = scroll_max_bound(viewport_max_offset(sv.scroll, t, *vi));
  // Only the first pass sees the motion that the reveal interrupts, so it alone reports the
  // velocity.
  if (first_pass) {
    scroll_state_apply(*s, scroll_event::Release{});
    out.velocity_kind = was_animating ? 1 : 0;
    out.velocity = anim_velocity;
  }
  const double cur = s->offset;
  const double vh = found->viewport_height;
  const double target = std::clamp(align(found->adjusted, vh, cur, double(margin), center), 0.0, s->max_offset);
  const double raw = align(found->raw, vh, cur, double(margin), center);
  const double e = std::max(found->content_bottom - vh, 0.0);
  // While rows still grow, the current maximum can be reached by a target that is not near the
  // final end. The raw layout must agree as well: with content ending at 1000 in a viewport of 400
  // the end is 600, and a raw offset of 599.5 or more sticks.
  const bool stick = scroll_sticks_to_end(scroll_setting_of(vp)) && (scroll_pinned(*s) || target >= s->max_offset - 0.5) &&
                     std::max(raw, 0.0) >= e - 0.5;
  scroll_request::Reveal request;
  if (scope) request.scope = std::string(*scope);
  request.target_key = std::string(target_key);
  request.viewport_key = found->viewport_key;
  request.old_offset = cur;
  request.new_offset = target;
  request.first_pass = first_pass;
  request.center = center;
  request.stick = stick;
  const uint64_t viewport_node = *node;
  out.viewport = viewport_node;
  out.old_offset = cur;
  out.viewport_height = vh;
  const MergeOutcome outcome = scroll_request_merge(sv.scroll.holds, std::move(request));
  const auto* set = std::get_if<merge_outcome::SetOffset>(&outcome);
  // With another outcome of the merge the offset stays as it is and no further pass is asked for
  // here.
  if (!set) return out;
  // An outcome without an offset ends the current motion but does not move the viewport.
  if (!set->offset) {
    scroll_set_free(*s);
    return out;
  }
  s->offset = *set->offset;
  scroll_set_free(*s);
  scroll_state_apply(*s, scroll_event::InputMoved{});
  out.again = virtual_windows_stale(sv);
  if (!out.again) return out;
  TurnEffects empty;
  empty.layout_level = recommit_flag ? 1 : 0;
  // Lays out the rows the new offset exposes, so that the next pass works from a fresh table.
  sv.commit(empty);
  // `s`, `vp` and the element indices belong to the time before the commit. The viewport is looked
  // up again by its node id, which may find nothing.
  t = sv.tables();
  if (std::optional<uint32_t> after = element_of_node(t, viewport_node))
    if (ScrollState* again = state_of_node(sv, viewport_node)) {
      again->max_offset = scroll_max_bound(viewport_max_offset(sv.scroll, t, *after));
      scroll_set_free(*again);
    }
  return out;
}

namespace {

void reveal_horizontally(const ScrollPassView& sv, const PendingReveal& r) {
  const ScrollTables t = sv.tables();
  const std::optional<std::string_view> scope = view(r.scope);
  std::optional<uint32_t> target;
  float left = 0, width = 0;
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    if (!key_names(r.target_key, t.elements[i]) || !parent_in_scope(t, i, scope)) continue;
    target = i;
    left = t.elements[i].abs_rect[0];
    width = t.elements[i].abs_rect[2] - left;
    break;
  }
  if (!target) {
    std::optional<LinkTarget> l = link_target_by_key(t, scope, r.target_key);
    if (!l) return;
    target = l->element;
    left = l->rect.x0;
    width = std::max(l->rect.x1 - l->rect.x0, 0.0f);
  }
  std::optional<uint32_t> v;
  // Starts at the parent, so a target that is itself a horizontal viewport is revealed in the one
  // around it.
  for (std::optional<uint32_t> a = parent_index(t, *target); a; a = parent_index(t, *a))
    if (is_horizontal_viewport(t.elements[*a])) {
      v = a;
      break;
    }
  if (!v) return;
  const ElementRecord& vp = t.elements[*v];
  ScrollState* s = state_of_node(sv, vp.node_id);
  if (!s) return;
  const bool rtl = vp.rtl != 0;
  // Distance from the leading edge, which is the right one in right-to-left layout: a viewport
  // ending at 500 and a target at 300 of width 80 give 120.
  const double lead = rtl ? double(vp.abs_rect[2] - (left + width)) : double(left - vp.abs_rect[0]);
  const double w = double(vp.abs_rect[2] - vp.abs_rect[0]);
  s->x_max_offset = std::max(viewport_x_max_offset(t, *v), 0.0);
  const double half = std::max((w - double(width)) * 0.5, 0.0);
  const double margin = double(reveal_margin_of(vp));
  const double m = std::isnan(margin) ? half : std::min(margin, half);
  // The same least-movement rule as in `align`, without centring.
  const double start = lead - m, end = lead + double(width) + m, cur = s->x_offset;
  double wanted = cur;
  if (cur >= start && cur + w <= end) wanted = cur;
  else if (cur > start) wanted = start;
  else if (end > cur + w) wanted = end - w;
  const double o = std::min(std::max(wanted, 0.0), s->x_max_offset);
  // When the target already shows, a running horizontal fling or animation goes on untouched.
  if (o == cur) return;
  s->x_offset = o;
  s->x_fling_velocity = 0;
  s->x_animating = false;
  scroll_state_apply(*s, scroll_event::InputMoved{});
}

}  // namespace

void reveal_request_run(const ScrollPassView& sv, const PendingReveal& r, bool instant) {
  const bool allow_motion = !instant && r.animate && !sv.reduced_motion && !sv.instant_frame;
  const bool recommit = instant || allow_motion;
  const std::optional<std::string_view> scope = view(r.scope);
  // Kept apart from `last`: only the first pass knows the offset and velocity from before the
  // reveal, while later passes start from an offset already moved.
  const RevealPass first = scroll_reveal(sv, scope, r.target_key, r.center, true, recommit);
  RevealPass last = first;
  for (int i = 0; i < kRevealMorePasses && last.again; ++i)
    last = scroll_reveal(sv, scope, r.target_key, r.center, false, recommit);

  if (allow_motion && first.velocity_kind != 2) {
    if (ScrollState* s = state_of_node(sv, first.viewport)) {
      // The passes have left the final offset in the state; it becomes the animation's target.
      const double target = s->offset, old = first.old_offset;
      if (std::fabs(target - old) > 0.5) {
        const double span = 2.0 * first.viewport_height;
        // A long way is shortened to its last two viewport heights: from 0 to 5000 in a viewport
        // of 400 the motion starts at 4200.
        const double start = std::clamp(old, target - span, target + span);
        float velocity = first.velocity_kind == 1 ? first.velocity : 0.0f;
        const double bound = std::fabs(start - target) * kSpringSpeedBound;
        // Limits only velocity that heads toward the target, so a fast earlier motion does not
        // shoot past it. For 800 px the bound is about 15708 px/s; velocity pointing away is kept.
        if (double(velocity) * (start - target) < 0 && std::fabs(double(velocity)) > bound)
          velocity = float(std::copysign(bound, double(velocity)));
        s->offset = start;
        s->mode.kind = scroll_mode::Animating{kAnimateToTarget, target, velocity};
        // Without a custom spring the animation runs on `kDefaultScrollSpring`, whose pace the
        // bound above assumes.
        s->custom_spring.reset();
        scroll_state_apply(*s, scroll_event::InputMoved{});
        // Going back to the start can expose other rows than the target's, and these need a layout
        // before the frame shows them.
        if (virtual_windows_stale(sv)) {
          TurnEffects empty;
          empty.layout_level = 1;
          sv.commit(empty);
        }
      }
    }
  }
  // Runs even when the vertical part found no target or moved nothing.
  reveal_horizontally(sv, r);
}

}  // namespace zarn
