/*
 * Carries a change of keyboard focus through the runtime in a fixed order: the flag and hover, the
 * application's callback, the queued interactions, and on a loss the reset of held input. A
 * repeated value returns early, so the sequence runs once per change. The callback's effects are
 * merged before the later interactions are queued, and running it requests a rebuild, which by
 * itself is enough for the focus interaction to be queued.
 */
#include "zarn/src/window/focus_change.h"

#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/input/window_root.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {


bool focused_field_edits(Runtime& rt) {
  const auto* f = std::get_if<Focused>(&rt.input.focus.current);
  if (!f) return false;
  InputTables t = runtime_input_tables(rt);
  std::optional<uint32_t> e = element_exists_for_key(t, f->key_path);
  return e && t.elements[*e].edit_state();
}

}  // namespace

void window_focus_changed(Runtime& rt, bool focused, const WindowFocusHandler* handler) {
  WindowKeys& w = rt.input.window;
  // Stands before the early return, so even a repeated focus report allows the next loss to reset
  // the modifiers.
  if (focused) w.blur_handled = false;
  const uint8_t was = w.focus;
  // An unknown flag passes, so the first report runs in full even when it says unfocused.
  if (was != kWindowFocusUnknown && (was == kWindowFocused) == focused) return;
  // Only a return from a known loss rebuilds for a focused editor; a first focus, coming from
  // unknown, skips this.
  if (focused && was == kWindowUnfocused) {
    w.blurred = false;
    if (focused_field_edits(rt)) rt.rebuild_needed = true;
  }
  w.focus = focused ? kWindowFocused : kWindowUnfocused;
  hover_window_focus(runtime_input_view(rt), focused);
  if (handler && *handler) {
    const double time = runtime_clock_now(rt);
    HandlerRequestsSeed seed = runtime_input_tables(rt).handler_seed;
    seed.state = rt.state;
    seed.frame_time = time;
    seed.clock_time = time;
    Cx cx = handler_requests_new(seed);
    (*handler)(focused, cx);
    turn_effects_merge(rt.effects, std::move(cx.effects));
    rt.rebuild_needed = true;
  }
  InputTables t = runtime_input_tables(rt);
  if (!focused) pointer_cancel_all(rt.input, t);
  // A key held as the window loses the keyboard never shows its release here.
  if (!focused) rt.input.keys.held_key.reset();
  const std::optional<uint32_t> bg = window_root_element(t);
  const bool window_handler = bg && record_handlers(rt.build.elements[*bg]).on_window_focus;
  // With elements built, no rebuild due and no handler on the root element, the interaction is
  // left out.
  if (rt.build.elements.empty() || rt.rebuild_needed || window_handler)
    push_interaction(rt.input.interactions, interaction::WindowFocus{focused});
  if (focused) return;
  // A composition in progress is finished with what it has.
  push_interaction(rt.input.interactions, interaction::KeyEditCommit{});
  w.blur_pending = true;
  // Limits the modifier and key reset to one per loss, until a focus report clears the flag.
  if (!w.blur_handled) {
    w.blur_handled = true;
    w.modifier_state = 0;
    rt.input.pointer.current_modifiers = Modifiers{};
    rt.input.pointer.shift_extends = false;
    push_interaction(rt.input.interactions, interaction::KeyboardInput{std::nullopt, key_input::Reset{}});
  }
  w.blurred = true;
}

}  // namespace zarn
