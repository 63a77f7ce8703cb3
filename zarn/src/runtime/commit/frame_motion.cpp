// How an existing scene node reaches its element's new laid-out frame: with the element's
// transitions, at once, or at once while an offset carries the visible motion (rows moved by a
// reorder, content sliding inside a growing row).
#include <cmath>
#include <optional>
#include <vector>

#include "zarn-base/src/log.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/travel.h"
#include "zarn-motion/src/store/tracks.h"
#include "zarn/src/runtime/commit/anim_compare.h"
#include "zarn/src/runtime/commit/element_commit.h"
#include "zarn/src/runtime/element_motion/text_morph.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"

namespace zarn {

namespace {

using motion::NodeId;
using motion::PropId;

constexpr float kQuickSpring = 0.78f;
constexpr float kIgnoredShift = 1.0f / 64.0f;
constexpr motion::FrameMotion kInstantMotion{};

bool frame_track_live(const CommitPass& p, uint64_t node) {
  auto t = motion::store_find_track(p.scene.store, NodeId{node}, PropId::Frame);
  return t && p.scene.store.active_pos[*t] != motion::kNone;
}

// A spring shortened for quick elements, checked as every spring is where it is built.
void quicken(motion::AnimateRequest& r) {
  r.transition.param *= kQuickSpring;
  if (!(r.transition.param > 0.0f && r.transition.param < 10000.0f)) fatal("spring duration must be positive seconds");
  if (!(std::fabs(r.transition.extra) < 1.0f)) fatal("spring bounce must be in (-1, 1)");
}

bool custom_frame_springs(const ElementRecord& r) {
  const ElProps* p = r.semantics.get();
  return p && p->frame_springs;
}

motion::FrameMotion transition_motion(const CommitPass& p, const ElementRecord& r, const ElementCommit& e) {
  motion::FrameMotion m;
  m.horizontal = e.layout;
  m.vertical = e.layout;
  const bool own_springs = !p.in.transition;
  if (own_springs && custom_frame_springs(r)) {
    const auto& s = *r.semantics.get()->frame_springs;
    m.directional = std::make_pair(motion::spring_pair_request(s[0].duration, s[0].bounce),
                                   motion::spring_pair_request(s[1].duration, s[1].bounce));
  } else if (own_springs && r.quick_spring && e.layout.transition.kind == motion::TransitionKind::Spring) {
    quicken(m.horizontal);
  }
  return m;
}

motion::FrameMotion offset_motion(const CommitPass& p, const ElementRecord& r, const ElementCommit& e) {
  motion::FrameMotion m;
  m.horizontal = e.layout;
  if (!p.in.transition && r.quick_spring && e.layout.transition.kind == motion::TransitionKind::Spring) {
    quicken(m.horizontal);
  }
  return m;
}

// Content sliding inside a row that still grows or shrinks against the slide goes along with
// the row's height: the row's stack keeps the slide, which shrinks with the row's remaining way
// and is drawn by paint. An older slide of the same element is folded into `s`. Answers whether
// the stack took the slide.
bool slide_with_row(CommitPass& p, uint64_t parent, uint64_t content, float& s) {
  ScrollRuntime& scroll = p.rt.scroll;
  if (scroll.row_heights.empty()) return false;
  uint64_t row = parent;
  std::optional<uint64_t> list;
  for (std::optional<uint64_t> a = p.table[parent].parent; a; row = *a, a = p.table[*a].parent) {
    commit_check_index(p.table.size(), *a);
    if (is_list_element(p.table[*a])) {
      list = *a;
      break;
    }
  }
  if (!list) return false;
  auto h = scroll.row_heights.find(p.table[row].node_id);
  auto stack = scroll.stacks.find(p.table[*list].node_id);
  if (h == scroll.row_heights.end() || stack == scroll.stacks.end()) return false;
  std::vector<FollowRecord>& follows = stack->second.follows;
  for (size_t i = 0; i < follows.size(); ++i) {
    if (follows[i].content != content) continue;
    s += follows[i].value;
    follows[i] = follows.back();
    follows.pop_back();
    break;
  }
  const float extent = h->second.position, g = h->second.target - extent;
  if (!(s * g < 0.0f) || !(std::fabs(g) > kIgnoredShift)) return false;
  follows.push_back(FollowRecord{false, s, 0.0f, extent, 0.0f, p.table[row].node_id, content});
  return true;
}

// The first child of a row that grew under it finds its parent presented off its new place;
// the parent's children slide by that much.
void content_slide(CommitPass& p, const ElementRecord& r, ElementCommit& e, bool in_travel) {
  const uint64_t parent = *r.parent;
  if (e.index == parent + 1 && !in_travel) {
    if (auto f = motion::prop_value_quad(p.scene, NodeId{e.node}, PropId::Frame)) {
      const float d = f->y - e.adjusted[1];
      if (std::fabs(d) > kIgnoredShift) {
        if (p.scratch.slides.size() < p.table.size()) p.scratch.slides.resize(p.table.size(), 0.0f);
        p.scratch.slides[parent] = d;
      }
    }
  }
  float s = parent < p.scratch.slides.size() ? p.scratch.slides[parent] : 0.0f;
  if (!(std::fabs(s) > kIgnoredShift) || in_travel) return;
  if (slide_with_row(p, parent, e.node, s)) s = 0.0f;
  e.R = e.Y = s;
  if (s == 0.0f) set_moved(p, e.index);
}

enum class FrameWay : uint8_t { Instant, Transition, Offset };

// The motion a way moves with. Built only for a node whose frame changes: most nodes of a commit
// keep theirs, and a motion is a few hundred bytes.
motion::FrameMotion motion_of(const CommitPass& p, const ElementRecord& r, const ElementCommit& e, FrameWay way) {
  if (way == FrameWay::Transition) return transition_motion(p, r, e);
  if (way == FrameWay::Offset) return offset_motion(p, r, e);
  return kInstantMotion;
}

// The node goes to the element's frame the way chosen: a flight for a travelling node, else
// the frame track, at scene index `at` (the caller's lookup; unused by a flight). Out of line:
// most nodes keep their frame and never come here.
[[gnu::noinline]] void frame_to(CommitPass& p, const ElementRecord& r, ElementCommit& e, bool in_travel, FrameWay way,
                                std::optional<uint32_t> at) {
  if (in_travel) {
    motion::FrameMotion m = motion_of(p, r, e, way);
    for (TravelListEntry& t : p.cs.travel) {
      if (t.node != e.node) continue;
      const bool same = t.rect == std::array<float, 4>{r.rect[0], r.rect[1], r.rect[2], r.rect[3]};
      if (same && !(r.parent && moved(p, *r.parent))) return;
      t.rect = {r.rect[0], r.rect[1], r.rect[2], r.rect[3]};
      break;
    }
    if (anim_is_instant(m.horizontal) || anim_is_instant(m.vertical)) {
      const motion::AnimateRequest spring = motion::spring_pair_request(e.D, e.B);
      m = motion::FrameMotion{spring, spring, std::nullopt, false};
    }
    m.travel = true;
    // A flight retargeted mid-way goes on from where it is drawn now, as fast as it moves.
    const TravelSample f = flight_offset_sample(p.cs.flights, p.scene, e.node);
    motion::scene_update_node_frame(p.scene, NodeId{e.node}, e.adjusted, m, {f.dx, f.dy, f.vx, f.vy});
    return;
  }
  if (has_live_binding(r.semantics.get(), LiveTarget::Frame)) return;  // the frame is the entry's
  // An axis that jumps moves nothing: the target is read only for an axis that animates. Both
  // axes take the element's transition, quickened or not; an offset's vertical jumps.
  const bool animates_x = way != FrameWay::Instant && !anim_is_instant(e.layout);
  const bool animates_y = way == FrameWay::Transition && animates_x;
  if (animates_x || animates_y) {
    const motion::Rect adjusted{e.adjusted[0], e.adjusted[1], e.adjusted[2], e.adjusted[3]};
    const std::optional<motion::Rect> target =
        motion::prop_final_target_or_value_quad(p.scene, NodeId{e.node}, PropId::Frame, r.scene_node);
    if (target && ((animates_x && target->x != adjusted.x) || (animates_y && target->y != adjusted.y)))
      set_moved(p, e.index);
  }
  if (!at) return;
  if (way == FrameWay::Instant) {
    motion::scene_update_node_frame_at(p.scene, *at, e.adjusted, kInstantMotion, {0, 0, 0, 0});
  } else {
    motion::scene_update_node_frame_at(p.scene, *at, e.adjusted, motion_of(p, r, e, way), {0, 0, 0, 0});
  }
}

// Every way an element's frame can go: lists' rows, growth, flights, landing holds, second layouts.
[[gnu::noinline]] void general_frame_motion(CommitPass& p, ElementCommit& e) {
  const ElementRecord& r = p.table[e.index];
  const bool in_travel = p.in_travel(e.node);
  const bool offset_eligible = e.parent_list || e.own_key || (r.growth_state == 2 && !p.marked(e.node));
  const bool at_rest = p.in.relayout_second && !in_travel && !frame_track_live(p, e.node);
  const bool held = e.index < p.scratch.held_marks.size() && p.scratch.held_marks[e.index];

  FrameWay way = FrameWay::Instant;
  if (e.unseen && !e.matched && !in_travel) {
    e.forced_jump = true;
  } else if (held) {
    // The landing hold's offset carries the motion; the frame jumps.
  } else if (e.frame_hold || p.in.relayout_first || at_rest || !offset_eligible) {
    if (!(e.frame_instant || at_rest)) way = FrameWay::Transition;
  } else {
    if (!in_travel) {
      auto f = motion::prop_value_quad(p.scene, NodeId{e.node}, PropId::Frame);
      e.Y = f ? f->y - e.adjusted[1] : 0.0f;
      e.R = row_reorder_offset(p.cs.reorder, p.table, e.index);
    }
    way = FrameWay::Offset;
  }

  if (r.growth_state == 1 && r.parent && !offset_eligible && !(e.frame_hold || p.in.relayout_first || at_rest) &&
      !e.forced_jump) {
    content_slide(p, r, e, in_travel);
  }

  // A node that keeps its frame has nothing to move, and its target is the frame it keeps: most
  // nodes of a commit stop here. The pass has just found the node: the lookup starts there.
  std::optional<uint32_t> at;
  if (!in_travel) {
    at = motion::scene_node_index_at(p.scene, NodeId{e.node}, r.scene_node);
    if (at && motion::scene_node_keeps_frame(p.scene.nodes[*at], e.adjusted)) return;
  }
  frame_to(p, r, e, in_travel, way, at);
}

}  // namespace

void element_frame_motion(CommitPass& p, ElementCommit& e) {
  const ElementRecord& r = p.table[e.index];
  // Most elements of a commit: decided in a few tests.
  if (!frame_step_plain(p, e, r)) return general_frame_motion(p, e);
  const bool jump = e.unseen && !e.matched;
  if (jump) e.forced_jump = true;
  const std::optional<uint32_t> at = motion::scene_node_index_at(p.scene, NodeId{e.node}, r.scene_node);
  if (at && motion::scene_node_keeps_frame(p.scene.nodes[*at], e.adjusted)) return;
  frame_to(p, r, e, false, jump || e.frame_instant ? FrameWay::Instant : FrameWay::Transition, at);
}

}  // namespace zarn
