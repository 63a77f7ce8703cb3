/*
 * Assembles the narrow views and tables through which input, scrolling, selection, layout reads
 * and tooltips work on one runtime, so that those passes need not take the whole object. Results
 * of the last frame are handed out only when their stamp matches the commit's, since element
 * indices mean nothing against another table. Views carry callbacks where a pass needs tables
 * later, after a commit may have replaced them; these capture the runtime's address and must not
 * outlive it. Building the input tables also binds the pointer services on first use.
 */
#include "zarn/src/runtime/input/modal_scope.h"
#include "zarn/src/runtime/input/tooltip.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/records/handler_state.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <variant>

#include "zarn/src/runtime/commit_drive.h"
#include "zarn/src/runtime/frame_end/frame_end.h"
#include "zarn/src/runtime/input/help.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/dispatch/secondary.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/layout_read/read_back.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/scroll/scrolled_rect.h"
#include "zarn/src/runtime/scroll/subtree_ends.h"
#include "zarn/src/runtime/selection/service.h"
#include "zarn/src/runtime/viewport.h"

namespace zarn {

std::span<const uint8_t> frame_exit_mask(const Runtime& rt) {
  return exit_mask_table(rt.frame.exit_mask, rt.commit.stamp, rt.build.elements.size());
}

std::span<const std::optional<ElementBox>> frame_boxes(const Runtime& rt) {
  // Boxes are indexed by element, so both the stamp and the count have to match. An empty span
  // tells callers that no boxes stand for this table, as after a commit the frame has not caught
  // up with.
  if (rt.frame.boxes_stamp != rt.commit.stamp || rt.frame.boxes.size() != rt.build.elements.size()) return {};
  return rt.frame.boxes;
}

void modal_scope_refresh(Runtime& rt) {
  // Without a dismiss handler in the table the commit just summarised no scope is open.
  if (summary_stands(rt.commit) && !rt.commit.summary.has_dismiss)
    rt.input.modal = ModalScope{};
  else
    modal_scope_flags_update(rt.input.modal, runtime_input_tables(rt));
  // Written after either branch, so the stamp also marks a table in which no scope was found.
  rt.painting.modal_stamp = rt.commit.stamp;
}

namespace {

// The title-bar tracker lives with the runtime; the pointer paths reach it through here.
void bind_neighbours(Runtime& rt) {
  InputNeighbours& n = rt.neighbours;
  // `titlebar` doubles as the mark that binding is done, so the later calls from
  // `runtime_input_tables` return here. The raw pointer below stays good because a Runtime can be
  // neither copied nor moved.
  if (n.titlebar) return;
  Runtime* r = &rt;
  n.titlebar = [r](const TitlebarEvent& e) { titlebar_press_track(r->titlebar, e); };
  n.titlebar_clear_result = [r] { r->titlebar.result.reset(); };
  n.hover_guard_input = [r] { hover_guard_input(runtime_input_view(*r)); };
  n.hover_pointer_moved = [r](Point p) { hover_pointer_moved(runtime_input_view(*r), p); };
  n.hover_refresh = [r] { hover_refresh(runtime_input_view(*r)); };
  n.tooltip_activity = [r](std::optional<Point> press) { tooltip_input(*r, press); };
  n.secondary_press = [r](Point p) { secondary_press(runtime_input_view(*r), p); };
  selection_bind_pointer(n, [r] { return runtime_selection_view(*r); });
}

}  // namespace

void tooltip_input(Runtime& rt, std::optional<Point> press) {
  TooltipState& tip = rt.input.tooltip;
  // Leaves early before the hit test, which needs the input tables built.
  if (!tooltip_cancellable(tip.phase)) return;
  // A press on the very help target that shows keeps it, where the tree declares tooltip timing.
  if (const auto* s = std::get_if<tooltip_phase::Showing>(&tip.phase); s && press && rt.tooltip_style) {
    // The hit's element index is turned into its key path and compared with its region, so a press
    // on another region of the same element still cancels. A tooltip that is only pending is
    // cancelled even by a press on its own target.
    const std::optional<HelpHit> hit = help_region_at(runtime_input_tables(rt), *press);
    if (hit && TooltipTarget{rt.build.elements[hit->element].key_path, hit->region} == s->target) return;
  }
  tooltip_feed(tip, rt.deadlines, runtime_tooltip_timing(rt.tooltip_style), rt.commit.reduced_motion != 0, rt.now,
               tooltip_signal::Activity{});
}

void runtime_first_draw(Runtime& rt) {
  // Without a press point the exception for the shown target cannot apply, so this goes straight
  // to the cancel.
  tooltip_input(rt, std::nullopt);
  wheel_sequence_restart(rt.input);
}

HandlerState handler_state_view(const Runtime& rt) {
  const PlaygroundState* p = rt.playground_state.get();
  // Handlers get the scene's own state only while the playground is live in a scene and the
  // instance exists; in other cases they get the application's.
  if (p && p->mode == PlaygroundMode::SceneLive && p->scene_instance) return p->scene_instance->state.handle();
  return rt.state;
}

SelectionView runtime_selection_view(Runtime& rt) {
  Runtime* r = &rt;
  // The exit mask and boxes are spans into the frame's storage, valid for the current table only,
  // so take a new view after a commit. Input tables come through a callback and are built only
  // when asked for.
  return SelectionView{
      .elements = rt.build.elements,
      .lists = rt.build.lists,
      .scroll = rt.build.scroll,
      .request = rt.request,
      .state = rt.state,
      .scene = rt.commit.scene,
      .exit_mask = frame_exit_mask(rt),
      .boxes = frame_boxes(rt),
      .content = rt.painting.content.get(),
      .focus = rt.input.focus,
      .pointer = rt.input.pointer,
      .trace = rt.input.trace,
      .modal = rt.input.modal,
      .link_focus = rt.link_focus,
      .selection = rt.selection,
      .selection_revision = rt.selection_revision,
      .selection_listen = rt.selection_listen,
      .commit_count = rt.commit_count(),
      .input_tables = [r] { return runtime_input_tables(*r); },
  };
}

GeometryMotionView runtime_geometry_motion_view(const Runtime& rt) {
  return GeometryMotionView{
      .scene = rt.commit.scene,
      .travel = rt.commit.travel,
      .scroll = rt.build.scroll,
      .now = rt.now,
  };
}

ReadBackInputs read_back_inputs(Runtime& rt) {
  ReadBackInputs in;
  in.scroll_offset = [&rt](uint64_t node) -> std::optional<ScrollOffset> {
    // A node without scroll state gives no offset, which is distinct from an offset of zero.
    auto it = rt.build.scroll.states.find(node);
    if (it == rt.build.scroll.states.end()) return std::nullopt;
    return ScrollOffset{float(it->second.x_offset), float(it->second.offset), it->second.x_reversed};
  };
  in.selection = [&rt] { return selection_read_rect(selection_overlay_rects(runtime_selection_view(rt))); };
  // An anchored element is read where it is placed against its anchor now.
  in.anchors.scrolled_rect_of = [&rt](std::span<const ElementRecord> recs, uint32_t i) {
    return scrolled_rect_of(recs, rt.build.scroll.states, i, rt.request.viewport_w, rt.request.viewport_h);
  };
  in.anchors.viewport_w = rt.request.viewport_w;
  in.anchors.viewport_h = rt.request.viewport_h;
  return in;
}

LayoutReadBackView runtime_layout_read_back_view(Runtime& rt, bool window) {
  // A window the host has not placed yet reads as standing at 0, 0. With a corner of 100, 50 and a
  // base scale of 2 the window pass gets the transform 100, 50, 2; the other pass keeps the
  // default one. Each pass has its own table, handlers and stamp, so running one does not
  // overwrite what the other remembers.
  const std::array<float, 2> at = rt.window_position.value_or(std::array<float, 2>{0, 0});
  FrameUpdateState& p = rt.painting;
  return LayoutReadBackView{
      .elements = rt.build.elements,
      .commit_stamp = rt.commit.stamp,
      .exit_mask = frame_exit_mask(rt),
      .inputs = read_back_inputs(rt),
      .suspended = rt.reads_suspended != 0,
      .window = window,
      .transform = window ? LayoutReadTransform{at[0], at[1], rt.base_scale} : LayoutReadTransform{},
      .table = window ? p.window_layout_read : p.layout_read,
      .handlers_stamp = window ? p.window_layout_handlers_stamp : p.layout_handlers_stamp,
      .handlers = window ? p.window_layout_handlers : p.layout_handlers,
      // The commit's summary counts only the element-relative handlers.
      .committed_handlers = !window && summary_stands(rt.commit)
                                ? std::optional<bool>(rt.commit.summary.has_layout_reads != 0)
                                : std::nullopt,
      .interactions = rt.input.interactions,
  };
}

LayoutSettleView runtime_layout_settle_view(Runtime& rt, BuildOptions options) {
  Runtime* r = &rt;
  return LayoutSettleView{
      .reads = rt.layout_reads,
      .inputs = read_back_inputs(rt),
      .selection_ranges = [r] { return selection_keyed_ranges(runtime_selection_view(*r)); },
      .scale = rt.request.scale,
      .rebuild =
          [r, options](BuildOutput&& old) {
            // The old output is given back to the build state before the new build starts.
            // `options` is captured by value, so each rebuild runs with the options the first
            // build had.
            build_output_discard(r->build, std::move(old));
            return build_in_scope(*r, options, true);
          },
  };
}

ScrollPassView runtime_scroll_pass_view(Runtime& rt) {
  // Tables are fetched through a callback because `commit` can replace the element table: those
  // taken before a commit must not be used after it.
  Runtime* r = &rt;
  return ScrollPassView{
      .scroll = rt.build.scroll,
      .lists = rt.build.lists,
      .pointer = rt.input.pointer,
      .reduced_motion = rt.commit.reduced_motion != 0,
      .instant_frame = rt.instant_frame,
      .tables = [r] { return runtime_scroll_tables(*r); },
      .commit = [r](TurnEffects& effects) { commit_drive(*r, effects); },
  };
}

InputTables runtime_input_tables(Runtime& rt) {
  bind_neighbours(rt);
  InputTables t;
  t.elements = rt.build.elements;
  t.scene = &rt.commit.scene;
  t.exit_mask = frame_exit_mask(rt);
  t.hits = &rt.frame.hits;
  t.boxes = frame_boxes(rt);
  t.scale_factor = rt.request.scale;
  t.window_width = rt.request.viewport_w;
  t.window_height = rt.request.viewport_h;
  // Input is stamped when it comes: after the window slept, the last turn's time is long past.
  t.now = runtime_clock_now(rt);
  t.focus = &rt.input.focus;
  t.drag_out_enabled = rt.drag_out_enabled;
  t.modal = &rt.input.modal;
  t.retained_edits = &rt.build.subtree_scan;
  t.neighbours = &rt.neighbours;
  t.titlebar_height = rt.titlebar_height;
  t.full_keyboard_access = rt.full_keyboard_access == 1;
  t.link_focus = rt.link_focus;
  t.handler_seed.state = handler_state_view(rt);
  // Handlers see the time of the last turn, not that of the input: after a turn at 10 s, a press
  // at 14 s has `t.now` near 14 while both times here stay 10.
  t.handler_seed.frame_time = rt.now;
  t.handler_seed.clock_time = rt.now;
  t.handler_seed.modifiers = rt.input.pointer.current_modifiers;
  t.handler_seed.focus_shown = rt.input.focus.visible;
  // Reads the tables filled so far, so it has to come after the elements, focus and link focus are
  // set.
  t.handler_seed.focus_name = focused_link_target(t);
  t.handler_seed.tracing = rt.input.trace.active();
  t.handler_seed.marks = rt.mark_values.has_value();
  return t;
}

ScrollTables runtime_scroll_tables(Runtime& rt) {
  ScrollTables t;
  t.elements = rt.build.elements;
  t.scene = &rt.commit.scene;
  t.exit_mask = frame_exit_mask(rt);
  t.key_to_node = &rt.build.ids.by_path;
  t.node_to_element = &rt.build.id_index;
  t.painted_rects = frame_boxes(rt);
  // The shifts are taken only when boxes stand for this table and there is one shift per element;
  // otherwise `sticky_shift` keeps its default.
  if (!t.painted_rects.empty() && rt.painting.paint && rt.painting.paint->sticky.size() == t.elements.size())
    t.sticky_shift = rt.painting.paint->sticky;
  t.table_stamp = rt.commit.stamp;
  // False also when the summary does not stand, so it means "not known to be without viewports";
  // `viewports` is then left unset too.
  t.no_viewports = summary_stands(rt.commit) && !rt.commit.summary.has_viewports;
  if (summary_stands(rt.commit)) t.viewports = &rt.commit.viewports;
  // This is the cache in the scroll state itself, not a copy, so ends carried over below remain
  // for later callers. `from_stamp` is dereferenced only once `noted` has been checked.
  t.subtree_ends = &rt.build.scroll.subtree_ends;
  // Ends found in the table before still hold when the commit kept every parent.
  if (const UnseenChanges& u = rt.commit.unseen; u.noted && u.stamp == rt.commit.stamp && u.parents_kept)
    subtree_ends_carry(*t.subtree_ends, t.elements, *u.from_stamp, u.stamp);
  // The turn's time, not a fresh clock reading as in the input tables.
  t.now = rt.now;
  t.reduced_motion = rt.commit.reduced_motion != 0;
  t.viewport_width = rt.request.viewport_w;
  t.viewport_height = rt.request.viewport_h;
  return t;
}

Runtime::Runtime() = default;
Runtime::~Runtime() = default;

}  // namespace zarn
