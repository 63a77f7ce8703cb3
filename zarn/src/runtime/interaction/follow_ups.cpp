/*
 * Carries out the scrolling that handlers and the caret asked for, once the turn's layout is
 * known. Each request finds its viewport by key and changes that viewport's scroll state, by a
 * jump or by a spring. A new offset can bring rows of a virtual list into view that are not built
 * yet, so the code commits again, reads the tables anew and corrects its offsets, for a limited
 * number of rounds. Requests run in a fixed order, in which a later kind overrides an earlier one
 * on the same viewport.
 */
#include "zarn/src/runtime/interaction/follow_ups.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "zarn/src/runtime/interaction/interaction_view.h"
#include "zarn/src/runtime/scroll/bottom.h"
#include "zarn/src/runtime/scroll/direct_offsets.h"
#include "zarn/src/runtime/scroll/key_lookup.h"
#include "zarn/src/runtime/scroll/list_window.h"
#include "zarn/src/runtime/scroll/offset_bounds.h"
#include "zarn/src/runtime/scroll/offsets.h"
#include "zarn/src/runtime/scroll/reveal.h"
#include "zarn/src/runtime/scroll/scroll_pass_view.h"
#include "zarn/src/runtime/scroll/scrolled_rect.h"
#include "zarn/src/runtime/selection/caret.h"
#include "zarn/src/runtime/selection/selection_view.h"

namespace zarn {

namespace {

// Newly built rows can change the content's height, which moves the target and may call for yet
// more rows. The limit ends that chase even if the lists never come to rest.
constexpr int kFollowUpRounds = 3;
constexpr float kLongestScrollSpring = 9999.0f;  // s, below the longest spring there may be

float height_of(const ElementRecord& r) { return r.abs_rect[3] - r.abs_rect[1]; }

// One pass over the requests of one turn. Element indices hold only for the tables they were read
// from, and a commit replaces those, so whatever has to outlast a commit is kept by node id or
// key.
struct FollowUps {
  ScrollPassView sv;
  TurnEffects& effects;
  bool instant;
  const InteractionView* view = nullptr;  // for the caret; absent: no caret reveal

  bool animation_allowed() const { return !instant && !sv.instant_frame && !sv.reduced_motion; }

  ScrollTables tables() { return sv.tables(); }

  // The index must lie within `t`. Null means the viewport has no scroll state yet, and the
  // callers then skip the request.
  ScrollState* state_of(const ScrollTables& t, uint32_t viewport) {
    auto it = sv.scroll.states.find(t.elements[viewport].node_id);
    return it == sv.scroll.states.end() ? nullptr : &it->second;
  }

  // Settles the scroll tracks against a fresh layout.
  void settle() {
    const ScrollTables t = tables();
    scroll_offsets_update(sv.scroll, t, &sv.pointer, 0.0f);
  }

  // A commit that builds the rows a scroll brought into view; false when no list asked for one.
  bool follow_up_commit() {
    if (!any_virtual_list_needs_commit(sv)) return false;
    // The commit gets empty effects, so that the requests still being worked through are not
    // handed to it as well.
    TurnEffects empty;
    sv.commit(empty);
    settle();
    return true;
  }

  // A request with x or y sets offsets outright, each axis in a viewport that scrolls that way: x
  // 40 with y -10 gives 40 sideways and 0 down. One with neither scrolls vertically to the element
  // its key names.
  void scroll_requests() {
    const ScrollTables t = tables();
    std::vector<DirectOffsetRequest> direct;
    for (const ScrollToRequest& r : effects.scroll_to_requests) {
      if (r.x || r.y) {
        if (r.x)
          if (auto v = viewport_of_key(t, r.key_path, true, false))
            direct.push_back({t.elements[*v].node_id, true, double(std::max(*r.x, 0.0f))});
        if (r.y)
          if (auto v = viewport_of_key(t, r.key_path, false, true))
            direct.push_back({t.elements[*v].node_id, false, double(std::max(*r.y, 0.0f))});
      } else if (auto target = scroll_target_offset(t, r.key_path, r.top_margin.value_or(0.0f))) {
        direct.push_back({t.elements[target->viewport].node_id, false, double(target->offset)});
      }
    }
    effects.scroll_to_requests.clear();
    // Applied together at the end, so that the targets are all measured against the same offsets.
    scroll_offsets_set(sv.scroll.states, t, direct);
  }

  // Where a viewport stood before it was sent to its end, kept so that the run there can be
  // animated once the end is known.
  struct Pinned {
    uint64_t node = 0;
    float viewport = 0;
    double offset = 0;
    bool animate = false;
    bool sticks = false;
    float velocity = 0;  // of a scroll under way when the request came
  };

  static float velocity_of(const ScrollState& s) {
    if (const auto* a = std::get_if<scroll_mode::Animating>(&s.mode.kind)) return a->anim_velocity;
    if (const auto* f = std::get_if<scroll_mode::Fling>(&s.mode.kind)) return f->fling_velocity;
    return 0.0f;
  }

  // Works in three steps: jump to the end so that the rows there get built, follow the end while
  // those rows change the height, then go back and start the animation if one is wanted. Animating
  // at once would aim at an end that is still moving.
  void bottom_requests() {
    std::vector<Pinned> pinned;
    ScrollTables t = tables();
    for (const BottomRequest& r : effects.bottom_requests) {
      std::optional<uint32_t> v = scroll_viewport_for_key(t, r.key_path);
      ScrollState* s = v ? state_of(t, *v) : nullptr;
      if (!s) continue;
      const double max = scroll_max_bound(viewport_max_offset(sv.scroll, t, *v));
      // Takes the offset and velocity before the lines below overwrite the offset.
      pinned.push_back({t.elements[*v].node_id, height_of(t.elements[*v]), s->offset, r.animate && !instant,
                        scroll_sticks_to_end(scroll_setting_of(t.elements[*v])), velocity_of(*s)});
      s->max_offset = max;
      s->offset = max;
      scroll_state_at_end(*s, true);
    }
    effects.bottom_requests.clear();
    if (pinned.empty()) return;
    // The round is tested first, so no commit is made that the loop would not follow up.
    for (int round = 0; round < kFollowUpRounds && follow_up_commit(); ++round) {
      t = tables();
      for (const Pinned& p : pinned) {
        auto e = element_of_node(t, p.node);
        ScrollState* s = e ? state_of(t, *e) : nullptr;
        if (!s) continue;
        s->max_offset = scroll_max_bound(viewport_max_offset(sv.scroll, t, *e));
        s->offset = s->max_offset;
      }
    }
    t = tables();
    for (const Pinned& p : pinned) {
      auto e = element_of_node(t, p.node);
      ScrollState* s = e ? state_of(t, *e) : nullptr;
      if (!s) continue;
      const double max = s->max_offset;
      // A way of half a pixel or less is not worth an animation.
      if (p.animate && animation_allowed() && max - p.offset > 0.5) {
        // The run covers at most two viewport heights. With offset 200, end 5000 and height 600 it
        // starts at 3800, so a long list needs no rows for the stretch skipped.
        s->offset = std::max(p.offset, max - 2.0 * double(p.viewport));
        // A scroll already under way carries its pace into the run to the end.
        s->mode.kind = scroll_mode::Animating{kAnimateToEnd, max, p.velocity};
        scroll_state_apply(*s, scroll_event::MotionStarted{});
      } else if (p.sticks) {
        scroll_state_at_end(*s, true);
      } else {
        scroll_set_free(*s);
      }
    }
    // The offset may have gone back from the end, where other rows are needed than those just
    // built.
    follow_up_commit();
  }

  // A page is nine tenths of the viewport's height, which leaves some of the old content in sight.
  // At offset 100 and height 500, one page down leads to 550 and one page up is clamped at the
  // start.
  void page_requests() {
    if (effects.page_scroll_requests.empty()) return;
    sv.scroll.holds.anchors.clear();
    const ScrollTables t = tables();
    for (const PageScrollRequest& r : effects.page_scroll_requests) {
      std::optional<uint32_t> v = scroll_viewport_for_key(t, r.key_path);
      ScrollState* s = v ? state_of(t, *v) : nullptr;
      if (!s) continue;
      const double max = scroll_max_bound(viewport_max_offset(sv.scroll, t, *v));
      s->max_offset = max;
      // A viewport whose height is no number has no page to move by: the offset stays.
      const double to = s->offset + double(r.pages) * 0.9 * double(height_of(t.elements[*v]));
      if (!std::isnan(to)) s->offset = scroll_clamp_offset(to, max);
      scroll_set_free(*s);
      scroll_state_apply(*s, scroll_event::InputMoved{});
      // Only viewports that stick to their end are told whether they are there. Half a pixel of
      // slack absorbs rounding: with a maximum of 1000, 999.6 is at the end and 999.4 has left it.
      if (scroll_sticks_to_end(scroll_setting_of(t.elements[*v]))) {
        scroll_state_apply(*s, s->offset >= max - 0.5 ? ScrollEvent{scroll_event::ReachedEnd{}}
                                                        : ScrollEvent{scroll_event::LeftEnd{}});
      }
    }
    effects.page_scroll_requests.clear();
    // Once is enough here, because the offset does not depend on where a target element lies.
    follow_up_commit();
  }

  // A reveal to repeat after each commit; it is kept by key because the target's place has to be
  // looked up again.
  struct Aimed {
    std::string key;
    float margin = 0;
    bool animate = false;
    std::optional<SpringPair> spring;
  };

  // The viewport it moved, if any.
  std::optional<uint32_t> aim(const ScrollTables& t, const std::string& key, float margin, bool animate,
                              std::optional<SpringPair> spring) {
    // Measured anew at each call, so that calling it again after a commit corrects the target. The
    // index returned belongs to `t`.
    std::optional<ScrollTarget> target = scroll_target_offset(t, key, margin);
    ScrollState* s = target ? state_of(t, target->viewport) : nullptr;
    if (!s) return std::nullopt;
    const double max = scroll_max_bound(viewport_max_offset(sv.scroll, t, target->viewport));
    scroll_move_to(*s, double(target->offset), max, double(height_of(t.elements[target->viewport])),
                   animate && animation_allowed(), spring);
    return target->viewport;
  }

  // A request that sets a viewport's offset outright re-anchors it: the holds an earlier request
  // of the turn left for it give way, so that later frames do not pull it back there.
  void reanchor(const ScrollTables& t, uint32_t viewport) {
    const std::string& key = t.elements[viewport].key_path;
    std::erase_if(sv.scroll.holds.anchors, [&](const ScrollAnchor& a) { return a.viewport_key == key; });
    std::erase_if(sv.scroll.holds.reveals, [&](const RevealHold& r) { return r.viewport_key == key; });
  }

  // Tells three forms apart: kind 0 without x or y is the least move into view, another kind puts
  // the element at the viewport's start with y as its margin, and kind 0 with x or y sets offsets.
  // Only the second is aimed again in the rounds below.
  void reveal_requests() {
    if (effects.reveals.empty()) return;
    std::vector<Aimed> aimed;
    ScrollTables t = tables();
    for (const RevealRequest& r : effects.reveals) {
      if (r.kind == 0 && !r.x && !r.y) {
        // Into view by the least move (or into the middle), through nested viewports and
        // unrealised rows.
        reveal_request_run(sv, PendingReveal{r.key_path, std::nullopt, r.center, r.animate},
                           instant);
        // The reveal may have committed, so the old indices are no longer to be used.
        t = tables();
        continue;
      }
      if (r.kind != 0) {
        const float margin = r.y.value_or(0.0f);
        if (std::optional<uint32_t> moved = aim(t, r.key_path, margin, r.animate, r.spring)) reanchor(t, *moved);
        // Noted even when nothing moved: the target may be in a row that a later round's commit
        // builds.
        aimed.push_back({r.key_path, margin, r.animate, r.spring});
        continue;
      }
      std::optional<uint32_t> v = viewport_of_key(t, r.key_path, r.x.has_value(), r.y.has_value());
      ScrollState* s = v ? state_of(t, *v) : nullptr;
      if (!s) continue;
      reanchor(t, *v);
      if (r.y) {
        const double max = scroll_max_bound(viewport_max_offset(sv.scroll, t, *v));
        // A y that is not finite is refused inside this call; x has its own test below, and jumps
        // without animation.
        scroll_move_to(*s, double(std::max(*r.y, 0.0f)), max, double(height_of(t.elements[*v])),
                       r.animate && animation_allowed(), r.spring);
      }
      if (r.x && std::isfinite(*r.x)) {
        s->x_offset = scroll_clamp_offset(double(*r.x), viewport_x_max_offset(t, *v));
      }
    }
    effects.reveals.clear();
    for (int round = 0; round < kFollowUpRounds && follow_up_commit(); ++round) {
      t = tables();
      for (const Aimed& a : aimed) aim(t, a.key, a.margin, a.animate, a.spring);
    }
  }

  // Keeps the caret of the active field in view: on each axis the nearest viewport above the
  // field moves by the least that shows the caret with the viewport's margin. A caret that
  // overflows both ends with its margins moves nothing.
  void caret_reveal() {
    const ScrollTables t = tables();
    std::optional<uint32_t> field;
    // The first active field in table order is taken.
    for (uint32_t i = 0; i < t.elements.size() && !field; ++i)
      if (const EditState* e = t.elements[i].edit_state().get(); e && e->active) field = i;
    const std::optional<CaretBox> caret = field ? caret_geometry(view->selection(), *field) : std::nullopt;
    if (!caret) return;
    bool moved = false;
    // Each axis looks for its own viewport, since a field may sit in a sideways strip inside a
    // vertical page.
    for (const bool vertical : {true, false}) {
      std::optional<uint32_t> v;
      for (std::optional<uint32_t> a = parent_index(t, *field); a; a = parent_index(t, *a)) {
        const ElProps* props = t.elements[*a].semantics.get();
        // An element anchored to another ends the search, so the viewports around it are left
        // alone.
        if (props && props->anchor && props->anchor->anchor_key) break;
        if (vertical ? is_vertical_viewport(t.elements[*a]) : is_horizontal_viewport(t.elements[*a])) {
          v = *a;
          break;
        }
      }
      ScrollState* s = v ? state_of(t, *v) : nullptr;
      if (!s) continue;
      const AnchorRect box = scrolled_rect_of(t.elements, sv.scroll.states, *v, t.viewport_width, t.viewport_height);
      const float extent = vertical ? box.bottom - box.top : box.right - box.left;
      // The caret box is x, y, width, height; `at` is its distance from the viewport's leading
      // edge.
      const float at = vertical ? (*caret)[1] - box.top : (*caret)[0] - box.left;
      const float size = vertical ? (*caret)[3] : (*caret)[2];
      const ElProps* vp = t.elements[*v].semantics.get();
      // The margin is held to half the spare room, else it could overflow both ends by itself and
      // block the move. With extent 100, caret 20 and margin 60 it becomes 40.
      const float margin = std::min(vp ? vp->reveal_margin : 0.0f, std::max((extent - size) * 0.5f, 0.0f));
      const bool before = at - margin < 0, beyond = at + size + margin > extent;
      float move = 0;
      // With extent 200, margin 10 and a caret of 20, a caret at 195 moves the content by 25 and
      // one at -5 by -15.
      if (before && !beyond) move = at - margin;
      else if (!before && beyond) move = at + size + margin - extent;
      if (!(std::fabs(move) > 0)) continue;
      if (vertical) {
        const double max = scroll_max_bound(viewport_max_offset(sv.scroll, t, *v));
        s->offset = scroll_clamp_offset(s->offset + double(move), max);
        // A fling left running would carry the caret out of view again.
        if (std::holds_alternative<scroll_mode::Fling>(s->mode.kind)) scroll_set_free(*s);
        const bool end = scroll_sticks_to_end(scroll_setting_of(t.elements[*v])) && s->offset >= max - 0.5;
        scroll_state_apply(*s, end ? ScrollEvent{scroll_event::ReachedEnd{}} : ScrollEvent{scroll_event::LeftEnd{}});
      } else {
        // A reversed viewport counts its offset the other way, so the move changes sign.
        s->x_offset = scroll_clamp_offset(s->x_offset + double(s->x_reversed ? -move : move),
                                          viewport_x_max_offset(t, *v));
        s->x_fling_velocity = 0;
      }
      scroll_state_apply(*s, scroll_event::InputMoved{});
      moved = true;
    }
    if (moved) follow_up_commit();
  }

  // Needs `view`. Old holds go first, so that they do not pull against the new offsets. Reveals
  // come last, since page requests drop the anchors and would take along those a reveal has left.
  void run() {
    const bool any = !effects.scroll_to_requests.empty() || !effects.bottom_requests.empty() ||
                     !effects.page_scroll_requests.empty() || !effects.reveals.empty() || view->caret_reveal_requested;
    if (!any) return;
    sv.scroll.holds.anchors.clear();
    sv.scroll.holds.reveals.clear();
    scroll_requests();
    settle();
    const bool caret = view->caret_reveal_requested;
    // Lowered before the work, so that a request raised during its commit is not lost.
    view->caret_reveal_requested = false;
    if (caret) caret_reveal();
    bottom_requests();
    page_requests();
    reveal_requests();
  }
};

}  // namespace

void scroll_move_to(ScrollState& s, double target, double max_offset, double viewport, bool animate,
                    std::optional<SpringPair> spring) {
  // A target from outside that is no position would leave the offset unusable.
  if (!std::isfinite(target)) return;
  // The clamp below needs a maximum that is not negative.
  const double max = scroll_max_bound(max_offset);
  const double t = std::clamp(target, 0.0, max);
  s.max_offset = max;
  // A requested spring is data: one without a usable duration jumps, one too long is cut short,
  // instead of reaching the spring check that stops the program.
  const bool usable = !spring || (spring->duration > 0 && std::isfinite(spring->duration));
  // The jump ends any motion under way, as nothing may move the offset on from the target.
  if (!animate || !usable || std::fabs(t - s.offset) <= 0.5) {
    s.offset = t;
    scroll_set_free(s);
    scroll_state_apply(s, scroll_event::InputMoved{});
    return;
  }
  // Starts no more than two viewports from the target: from 0 to 10000 with a viewport of 500 the
  // run begins at 9000.
  s.offset = std::clamp(s.offset, t - 2.0 * viewport, t + 2.0 * viewport);
  const float duration = spring ? std::min(spring->duration, kLongestScrollSpring) : kDefaultScrollSpring.duration;
  if (spring && spring->bounce > -1 && spring->bounce < 1) s.custom_spring = motion::spring_new(duration, spring->bounce);
  // The velocity is stored in the mode, so it has to be read before the new mode replaces it.
  float velocity = 0;
  if (const auto* a = std::get_if<scroll_mode::Animating>(&s.mode.kind)) velocity = a->anim_velocity;
  if (const auto* f = std::get_if<scroll_mode::Fling>(&s.mode.kind)) velocity = f->fling_velocity;
  // A velocity already heading for the target is kept, but never faster than the spring would go.
  const double remaining = t - s.offset;
  if (duration > 0 && velocity * remaining > 0) {
    // With a duration of 0.5 s and 100 px to go the cap is about 1257 px/s: 3000 is cut to that,
    // while -300 heads away from the target and is not capped.
    const float cap = float(2.0 * std::numbers::pi / double(duration) * std::fabs(remaining));
    if (std::fabs(velocity) > cap) velocity = std::copysign(cap, velocity);
  }
  s.mode.kind = scroll_mode::Animating{kAnimateToTarget, t, velocity};
  scroll_state_apply(s, scroll_event::MotionStarted{});
}

namespace {

template <class Test>
bool any_virtual_list(const ScrollPassView& sv, Test test) {
  // Leaves before the tables are asked for, which saves that work in a window without virtual
  // lists.
  if (sv.lists.empty()) return false;
  const ScrollTables t = sv.tables();
  for (auto& [key, list] : sv.lists)
    if (test(t, sv.scroll.states, key, list)) return true;
  return false;
}

}  // namespace

bool any_virtual_list_needs_commit(const ScrollPassView& sv) {
  return any_virtual_list(sv, [](auto&... a) { return virtual_list_window_stale(a...); });
}

bool any_virtual_list_oversized(const ScrollPassView& sv) {
  return any_virtual_list(sv, [](auto&... a) { return virtual_list_window_oversized(a...); });
}

// Needs the layout of a finished commit, and may commit again itself. The request lists are empty
// afterwards, except those of kinds handled elsewhere.
void scroll_follow_ups(const InteractionView& view, TurnEffects& effects, bool instant) {
  FollowUps{view.scroll_pass(), effects, instant, &view}.run();
}

// Handles only the direct offsets and commits nothing; other scroll requests stay in `effects`. It
// calls the one step itself because `run` needs the view that is not set here.
void scroll_requests_apply(const ScrollPassView& sv, TurnEffects& effects) {
  if (effects.scroll_to_requests.empty()) return;
  sv.scroll.holds.anchors.clear();
  sv.scroll.holds.reveals.clear();
  FollowUps{sv, effects, true}.scroll_requests();
}

}  // namespace zarn
