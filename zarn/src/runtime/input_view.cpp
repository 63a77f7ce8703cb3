/*
 * Gives input, pop-up menu, playground and key dispatch code a view of the window's runtime
 * instead of the runtime itself. State that is at hand is filled in when a view is built; tables,
 * clocks and playground actions go through callbacks that ask the runtime at the time of the call.
 * The playground and dispatch views carry an input view inside them. The callbacks keep a bare
 * pointer to the runtime, so a view must not outlive it.
 */
#include "zarn/src/runtime/interaction/apply_requests.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/playground_state/focus_sync.h"
#include "zarn/src/runtime/playground_state/keys.h"
#include "zarn/src/runtime/playground_state/route_key.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

// The paint pointers and the exit mask are taken here, once, while `tables` and the other
// callbacks read afresh; a view is therefore best built where it is used. Before there is a paint
// build, `painted_nodes` and `painted_visible` are null. The initialisers have to follow the
// declaration order of InputView.
InputView runtime_input_view(Runtime& rt) {
  Runtime* r = &rt;
  return InputView{
      .build = rt.build,
      .request = rt.request,
      .input = rt.input,
      .scene = rt.commit.scene,
      .reduced_motion = rt.commit.reduced_motion,
      .frame = rt.frame,
      .content = rt.painting.content.get(),
      .painted_nodes = rt.painting.paint ? &rt.painting.paint->painted_nodes : nullptr,
      .painted_visible = rt.painting.paint ? &rt.painting.paint->visible : nullptr,
      .painted_opacity = rt.painting.painted_opacity,
      .exit_mask = frame_exit_mask(rt),
      .state = rt.state,
      .selection = rt.selection,
      .now = rt.now,
      .deadlines = rt.deadlines,
      .link_focus = rt.link_focus,
      .full_keyboard_access = rt.full_keyboard_access,
      .caret_painted = rt.caret_painted,
      .ime_reset = rt.ime_reset,
      .caret_reveal_requested = rt.caret_reveal_requested,
      .rebuild_needed = rt.rebuild_needed,
      .effects = rt.effects,
      .clipboard = rt.clipboard,
      .titlebar = rt.titlebar,
      .file_dialogs = rt.file_dialogs,
      .tables = [r] { return runtime_input_tables(*r); },
      .scroll_tables = [r] { return runtime_scroll_tables(*r); },
      .selection_view = [r] { return runtime_selection_view(*r); },
      .geometry_motion = [r] { return runtime_geometry_motion_view(*r); },
      .clock_now = [r] { return runtime_clock_now(*r); },
      .tooltip_input = [r](std::optional<Point> press) { tooltip_input(*r, press); },
      .focus_moved =
          [r] {
            // The playground view holds an input view in turn. Building it only when this callback
            // runs keeps the two functions from calling each other without end.
            if (r->playground_state) playground_focus_slot(runtime_playground_view(*r));
          },
      .committed_element = {},
      .committed_summary = [r]() -> const SummaryFlags* {
        // Asked at each call, so that a summary that no longer stands reads as null instead of as
        // old flags.
        return summary_stands(r->commit) ? &r->commit.summary : nullptr;
      },
  };
}

// `paint` and `images` are plain pointers to what the runtime owns, and `paint` is null until
// there is a paint build.
PopupView runtime_popup_view(Runtime& rt) {
  Runtime* r = &rt;
  return PopupView{
      .popup_menus = rt.popup_menus,
      .effects = rt.effects,
      .input = rt.input,
      .scene = rt.commit.scene,
      .build = rt.build,
      .request = rt.request,
      .paint = rt.painting.paint.get(),
      .images = rt.painting.images.get(),
      .linear_blend = rt.painting.linear_blend,
      .now = rt.now,
      .frame_request_pending = rt.frame_request_pending,
      .tables = [r] { return runtime_input_tables(*r); },
      .invoke_handler = [r](const std::function<void(Cx&)>& callback) { runtime_invoke_handler(*r, callback); },
  };
}

// The state pointer may be null: `focus_moved` above tests for that before it calls, the dispatch
// callbacks pass it on as it is.
PlaygroundView runtime_playground_view(Runtime& rt) {
  return PlaygroundView{
      .playground_state = rt.playground_state.get(),
      .motion_speed = rt.motion_speed,
      .in = runtime_input_view(rt),
  };
}

// The playground callbacks each build a new playground view when called, so a key handled after
// another sees the paint build and playground state the former left.
DispatchView runtime_dispatch_view(Runtime& rt) {
  Runtime* r = &rt;
  return DispatchView{
      .in = runtime_input_view(rt),
      .key_filter = rt.key_filter,
      .modifiers_report = rt.modifiers_report,
      .drag_carry = rt.drag_carry,
      .no_rebuild_count = rt.no_rebuild_count,
      .frame_request_pending = rt.frame_request_pending,
      .frame_request_level = rt.live_latch.mode,
      .latch_wake = rt.live_latch.wake,
      .playground_open_shortcut =
          [r](const KeyEvent& event, bool repeat) {
            return playground_open_shortcut_key(runtime_playground_view(*r), event, repeat);
          },
      .playground_filter_key =
          [r](const KeyEvent& event) { return playground_filter_key_handle(runtime_playground_view(*r), event); },
      .playground_key =
          [r](const KeyEvent& event, bool repeat, Cx& cx) {
            return playground_key_handle(runtime_playground_view(*r), event, repeat, cx);
          },
      .playground_escape = [r](const KeyEvent& event) { return playground_escape_key(runtime_playground_view(*r), event); },
      .playground_filter = [r] { return playground_filter_rule(runtime_playground_view(*r)); },
      .playground_route_key =
          [r](const std::function<bool()>& key_handling) {
            return playground_route_key(runtime_playground_view(*r), key_handling);
          },
      .playground_routing_target = [r] { return playground_routing_target(runtime_playground_view(*r)); },
  };
}

}  // namespace zarn
