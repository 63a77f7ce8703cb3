/*
 * Builds the bundles of runtime fields and callbacks that frame and interaction code work through,
 * and reads the runtime's clock. Fields are handed over under the bundles' own names, while
 * operations become lambdas that call back into the runtime. Those lambdas make the smaller input,
 * dispatch, scroll, selection and popup views anew at each call. They hold a bare pointer to the
 * runtime, so a bundle must not outlive it.
 */
#include "zarn/src/runtime/runtime.h"

#include "zarn/src/runtime/records/handler_state.h"
#include "zarn/src/runtime/dispatch/dispatch.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/input/hover_looks.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/popup/popup_paint.h"
#include "zarn/src/runtime/scroll_bars_paint.h"

namespace zarn {

// `boxes` is worked out once, while the view is built, whereas `input_tables` asks the runtime
// again at each call.
FrameView runtime_frame_view(Runtime& rt) {
  Runtime* r = &rt;
  return FrameView{
      .build = rt.build,
      .request = rt.request,
      .commit = rt.commit,
      .input = rt.input,
      .frame = rt.frame,
      .painting = rt.painting,
      .boxes = frame_boxes(rt),
      .popup_menus = rt.popup_menus,
      .deadlines = rt.deadlines,
      .tooltip_style = rt.tooltip_style,
      .live_values = rt.live_values,
      .live_latch = rt.live_latch,
      .now = rt.now,
      .motion_time = rt.motion_time,
      .input_tables = [r] { return runtime_input_tables(*r); },
      .modal_scope_refresh = [r] { modal_scope_refresh(*r); },
      .hover_pointer_moved = [r](Point p) { return hover_pointer_moved(runtime_input_view(*r), p); },
      .hover_update = [r](uint8_t mode) { return hover_update(runtime_input_view(*r), mode); },
      .hover_key_found = [r](std::string_view key) { return hover_key_lookup(runtime_input_view(*r), key).has_value(); },
      // The overlays above the content: scroll bars, then the open menu above everything.
      .popup_menu_paint = [r] {
        // This slot draws the scroll bars too, so a caller that skipped it because no menu is open
        // would lose them.
        scroll_bars_paint(*r);
        (void)popup_menu_paint(runtime_popup_view(*r));
      },
  };
}

// `dispatch` takes the interaction by value and moves it on, but its outcome goes into the
// `effects` the caller passes, which may be a record apart from the runtime's.
InteractionView runtime_interaction_view(Runtime& rt) {
  Runtime* r = &rt;
  return InteractionView{
      .input = rt.input,
      .build = rt.build,
      .request = rt.request,
      .telemetry = rt.telemetry,
      .clipboard = rt.clipboard,
      .effects = rt.effects,
      .rebuild_needed = rt.rebuild_needed,
      .frame_request_pending = rt.frame_request_pending,
      .caret_reveal_requested = rt.caret_reveal_requested,
      .finished_drag = rt.finished_drag,
      .opens_urls = rt.opens_urls,
      .opened_urls = rt.opened_urls,
      .state = rt.state,
      .clock_now = [r] { return runtime_clock_now(*r); },
      .input_tables = [r] { return runtime_input_tables(*r); },
      .move_focus = [r](std::optional<std::string> target,
                        bool visible) { return move_focus(runtime_input_view(*r), std::move(target), visible); },
      .dispatch = [r](Interaction i, TurnEffects& effects) { return interaction_dispatch(runtime_dispatch_view(*r), std::move(i), effects); },
      .scroll_pass = [r] { return runtime_scroll_pass_view(*r); },
      .selection = [r] { return runtime_selection_view(*r); },
  };
}

double runtime_clock_now(const Runtime& rt) { return runtime_clock_now(rt.clock_origin, rt.now); }

}  // namespace zarn
