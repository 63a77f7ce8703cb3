/*
 * Turns one window event into runtime calls and a RouteOutcome for the host. window_event_route
 * picks a branch by event type, converts physical pixels to points with the host's scale, and
 * hands wheel, button and gesture input to small helpers. WindowInputHost carries what must
 * survive between events: visibility, an awaited resize, the input-method switch and whether a
 * primary press became secondary. The helpers rely on the pointer position already held by the
 * runtime. window_input_sync shares the input-method and secure-field state with the focus branch,
 * for focus that moves inside the window.
 */
#include "zarn/src/window/events.h"

#include <cmath>
#include <string>
#include <utility>

#include "zarn/src/runtime/input/gesture.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/dispatch/secondary.h"
#include "zarn/src/runtime/input/touch_input.h"
#include "zarn/src/runtime/input/trackpad.h"
#include "zarn/src/runtime/input/wheel.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/popup/popup_input.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/runtime/visibility.h"
#include "zarn/src/window/key_input.h"

namespace zarn {
namespace {

using namespace window_event;

// Zero, negative, infinite and NaN scales become 1, so callers can divide by the result; NaN
// already fails the s > 0 test.
float safe_scale(float s) { return s > 0 && std::isfinite(s) ? s : 1.0f; }

// Keeps the unzoomed size and scale on the runtime, then passes on a viewport shrunk by the zoom
// and a scale grown by it. 800 by 600 at scale 2 and zoom 1.25 becomes 640 by 480 at scale 2.5,
// which covers the same physical pixels.
bool set_viewport(Runtime& rt, float width, float height, float scale) {
  const float zoom = rt.zoom > 0 ? rt.zoom : 1.0f;
  rt.window_size = std::array<float, 2>{width, height};
  rt.base_scale = scale;
  const bool changed = runtime_set_viewport(rt, width / zoom, height / zoom, scale * zoom);
  // The flag is only ever raised here, so a resize that changes nothing leaves an earlier relayout
  // request standing.
  if (changed) rt.resize_relayout = true;
  return changed;
}

PointerButton button_of(MouseButton b) {
  switch (b) {
    case MouseButton::Primary: return PointerButton::Primary;
    case MouseButton::Secondary: return PointerButton::Secondary;
    case MouseButton::Middle: return PointerButton::Middle;
    case MouseButton::Back: return PointerButton::Back;
    case MouseButton::Forward: return PointerButton::Forward;
    case MouseButton::Other: return PointerButton::Other;
  }
  // Reached only by a value outside the listed enumerators.
  return PointerButton::Other;
}

// Ended and Cancelled both become 2, so wheel and gesture steps cannot tell them apart; touches
// keep the difference through finger_phase.
uint8_t phase_code(TouchPhase p) {
  switch (p) {
    case TouchPhase::Started: return 0;
    case TouchPhase::Moved: return 1;
    default: return 2;
  }
}

// The Control test comes before the Shift swap, so magnification gets the original vertical delta.
// The swap needs dx to be exactly 0, which leaves diagonal scrolling on both axes.
void wheel_route(Runtime& rt, WindowInputHost& host, const MouseWheel& w) {
  const float scale = safe_scale(host.scale);
  // Pixel deltas are physical, so 30 pixels at scale 2 give 15 points. Line deltas ignore the
  // scale: 3 lines give 120 points.
  float dx = w.pixels ? w.dx / scale : w.dx * kWheelLinePoints;
  float dy = w.pixels ? w.dy / scale : w.dy * kWheelLinePoints;
  PointerState& p = rt.input.pointer;
  const uint8_t phase = phase_code(w.phase);
  if (!p.pointer_position) {
    // An ended gesture with no pointer to route it by still ends its phase.
    if (phase == 2) {
      // The phase being left is saved before it is overwritten. A repeated end finds 3 already
      // there and keeps the saved phase, refreshing only the time.
      if (p.wheel_phase != 3) p.wheel_phase_flag = p.wheel_phase;
      p.wheel_phase = 3;
      p.wheel_phase_time = runtime_clock_now(rt);
    }
    return;
  }
  // Control turns the wheel into a pinch where something under the pointer magnifies.
  if ((host.modifiers & kModControl) && wheel_magnify(runtime_input_view(rt), *p.pointer_position, dy)) return;
  // Shift turns a vertical wheel sideways.
  if ((host.modifiers & kModShift) && dx == 0) std::swap(dx, dy);
  WheelEvent e;
  e.dx = dx;
  e.dy = dy;
  e.at = *p.pointer_position;
  e.phase = phase;
  e.modifiers = modifiers_of_word(host.modifiers);
  e.pixels = w.pixels;
  wheel_input(runtime_input_view(rt), e);
}

FingerPhase finger_phase(TouchPhase p) {
  switch (p) {
    case TouchPhase::Started: return FingerPhase::Started;
    case TouchPhase::Moved: return FingerPhase::Moved;
    case TouchPhase::Ended: return FingerPhase::Ended;
    case TouchPhase::Cancelled: return FingerPhase::Cancelled;
  }
  return FingerPhase::Cancelled;
}

// Gestures act where the pointer last was; without a position they are dropped.
template <class Event, class Entry>
void gesture_route(Runtime& rt, const Event& g, Entry entry) {
  // The position is copied first, so entry works with a fixed point whatever it does to the
  // pointer state.
  if (const std::optional<Point> at = rt.input.pointer.pointer_position) entry(runtime_input_view(rt), g.delta, *at, phase_code(g.phase));
}

// Presses and releases without a pointer position are dropped. Primary is handled apart because
// its release may belong to a press that has since turned secondary.
void button_route(Runtime& rt, WindowInputHost& host, const MouseInput& m) {
  PointerState& ps = rt.input.pointer;
  if (!ps.pointer_position) return;
  const Point at = *ps.pointer_position;
  InputTables t = runtime_input_tables(rt);
  const PointerButton b = button_of(m.button);
  if (b == PointerButton::Primary) {
    if (m.pressed) {
      // Cleared on each press, so a flag left by a press whose release never came cannot swallow
      // this one's release.
      host.secondary_from_primary = false;
      pointer_press(rt.input, t, at);
    } else {
      // A press the runtime made secondary (a long press) ends as a secondary one.
      if (!host.secondary_from_primary) pointer_release(rt.input, t, at);
      host.secondary_from_primary = false;
    }
    return;
  }
  if (m.pressed) {
    pointer_button_press(rt.input, t, b, m.number, at);
    return;
  }
  // While a secondary interaction is open its release ends here and does not reach the general
  // check below.
  if (b == PointerButton::Secondary && ps.secondary) {
    secondary_release(runtime_input_view(rt), at);
    return;
  }
  // A release ends only the press of its own button.
  const PointerPress* r = pressing(ps);
  // Buttons of kind Other share one enumerator, so their numbers must match as well: with Other
  // number 7 held, releasing Other number 8 leaves the press alone.
  if (r && r->button == uint16_t(b) && (b != PointerButton::Other || r->extra_button == m.number))
    pointer_release(rt.input, t, at);
}

// Focus is stored as a key path, so the element is looked up in the current tables. No focus, a
// key without an element, and an element without edit state all count as not secure.
bool focused_editor_secure(Runtime& rt) {
  // Qualified to mean the runtime's focus record, not the window event of the same name that the
  // using directive brings in.
  const auto* f = std::get_if<zarn::Focused>(&rt.input.focus.current);
  if (!f) return false;
  InputTables t = runtime_input_tables(rt);
  std::optional<uint32_t> e = element_exists_for_key(t, f->key_path);
  return e && t.elements[*e].edit_state() && t.elements[*e].edit_state()->secure;
}

bool has_pending_work(const Runtime& rt) { return !rt.input.interactions.empty() || rt.rebuild_needed; }

}  // namespace

void viewport_from_user_resize(Runtime& rt, float width, float height, float scale) {
  // A height the user chose over the content's ends the window's fitting to its content; the
  // host's own resizes come through viewport_from_own_resize and keep it.
  const float content = rt.commit.last_fit.value_or(rt.request.viewport_h);
  const float zoom = rt.zoom > 0 ? rt.zoom : 1.0f;
  // The window height is divided by the zoom to compare it with the content, with half a point of
  // slack. At zoom 2 and content 400, a height of 801 differs by 0.5 and keeps the fitting; 804
  // differs by 2 and ends it.
  if (rt.request.auto_height && std::fabs(height / zoom - content) > 0.5f) rt.request.auto_height = false;
  (void)set_viewport(rt, width, height, scale);
}

void viewport_from_own_resize(Runtime& rt, float width, float height, float scale) {
  (void)set_viewport(rt, width, height, scale);
}

std::optional<bool> window_input_sync(Runtime& rt, WindowInputHost& host, bool window_focused) {
  const bool secure = window_focused && focused_editor_secure(rt);
  // A hidden or occluded window does not count as having secure text focused. The input-method
  // decision below looks only at window focus and the field, not at visibility.
  host.secure_text_focused = secure && host.shown && host.draw_flags == 0;
  // What a secure field is typed with never goes through the input method.
  const bool allowed = window_focused && !secure;
  // ime_allowed mirrors the last answer given to the host, so a second call with the same focus
  // returns nothing.
  if (allowed == host.ime_allowed) return std::nullopt;
  host.ime_allowed = allowed;
  return allowed;
}

// Visibility events and empty resizes return early; the rest form one chain. The key branch for an
// open menu must stand before the plain key branch, or the menu would never get a key. An event
// without a branch yields the empty outcome.
RouteOutcome window_event_route(Runtime& rt, WindowInputHost& host, const WindowEvent& event, ClipboardPort& port,
                                const WindowFocusHandler* focus_handler) {
  RouteOutcome out;
  const float scale = safe_scale(host.scale);
  if (const auto* o = std::get_if<Occluded>(&event)) {
    const uint8_t before = host.draw_flags;
    // Only bit 0 changes, so another set bit still keeps the window from drawing: 3 becomes 2, not
    // 0.
    host.draw_flags = o->occluded ? uint8_t(host.draw_flags | 1) : uint8_t(host.draw_flags & ~1);
    // A resize the host asked for is not matched across an occlusion; the next Resized then counts
    // as the user's.
    if (o->occluded) host.awaited_resize.reset();
    runtime_set_visible(rt, host.shown && host.draw_flags == 0 && !host.minimized);
    // Only the step from some flag to none asks for a frame, and only if work piled up meanwhile.
    if (before != 0 && host.draw_flags == 0) out.redraw = has_pending_work(rt);
    // This only clears the flag; a focus event or window_input_sync sets it again once the window
    // can be seen.
    if (host.draw_flags != 0) host.secure_text_focused = false;
    return out;
  }
  // A minimized window spends no frames; restored, it draws what it missed.
  if (std::holds_alternative<Minimized>(event) || std::holds_alternative<Restored>(event)) {
    const bool restored = std::holds_alternative<Restored>(event);
    host.minimized = !restored;
    runtime_set_visible(rt, host.shown && host.draw_flags == 0 && restored);
    out.redraw = restored && host.shown;
    return out;
  }
  if (const auto* r = std::get_if<Resized>(&event)) {
    runtime_set_visible(rt, host.shown && host.draw_flags == 0 && !host.minimized && r->width > 0 && r->height > 0);
    // A zero side leaves the viewport at its last size, so no layout is made for an empty window;
    // the call above has already turned visibility off.
    if (r->width == 0 || r->height == 0) {
      host.awaited_resize.reset();
      host.secure_text_focused = false;
      return out;
    }
    const float w = float(r->width) / scale, h = float(r->height) / scale;
    if (host.awaited_resize) {
      // The exchange empties the request before comparing, so it matches at most one event. With
      // 400 by 300 asked at scale 2, 801 by 600 pixels give 400.5 by 300 and count as the host's
      // own; 820 by 600 give 410 and count as the user's.
      const auto asked = *std::exchange(host.awaited_resize, std::nullopt);
      if (std::fabs(asked[0] - w) <= 1.0f && std::fabs(asked[1] - h) <= 1.0f)
        viewport_from_own_resize(rt, w, h, scale);
      else
        viewport_from_user_resize(rt, w, h, scale);
    } else {
      viewport_from_user_resize(rt, w, h, scale);
    }
    out.redraw = true;
  } else if (std::holds_alternative<CloseRequested>(event)) {
    out.close = true;
  } else if (const auto* f = std::get_if<window_event::Focused>(&event)) {
    if (!f->focused) host.secure_text_focused = false;
    // A menu drawn in the window goes with its keyboard, as the desktop's own menus do.
    if (!f->focused) popup_menu_dismiss(runtime_popup_view(rt));
    window_focus_changed(rt, f->focused, focus_handler);
    host.secure_text_focused = f->focused && host.shown && host.draw_flags == 0 && focused_editor_secure(rt);
    if (f->focused) {
      const bool allowed = !focused_editor_secure(rt);
      // Reported only when the allowance changes. Because window_input_sync compares against the
      // same field, whichever of the two sees a change first reports it and the other stays quiet.
      if (allowed != host.ime_allowed) out.ime = allowed;
      host.ime_allowed = allowed;
    } else {
      if (host.ime_allowed) out.ime = false;
      host.ime_allowed = false;
    }
    // Read after window_focus_changed, which may have queued interactions or asked for a rebuild.
    out.redraw = has_pending_work(rt);
  } else if (const auto* k = std::get_if<KeyboardInput>(&event); k && k->pressed && popup_menu_showing(runtime_popup_view(rt))) {
    // An open pop-up menu takes the keys while it shows.
    if (const std::optional<KeyEvent> record = key_record_from_event(*k, host.modifiers)) (void)popup_key(runtime_popup_view(rt), *record);
    // The key counts as taken even if no record could be made from it. Releases fail the pressed
    // test and go on to window_key_event.
    out.redraw = true;
  } else if (const auto* k = std::get_if<KeyboardInput>(&event)) {
    out.redraw = window_key_event(rt, host.modifiers, *k, port);
  } else if (const auto* m = std::get_if<ModifiersChanged>(&event)) {
    out.redraw = window_modifiers_event(rt, host.modifiers, m->state);
  } else if (const auto* pe = std::get_if<ImePreedit>(&event)) {
    // Input-method events only join the interaction queue here; no editor is touched yet, hence
    // the request for a frame.
    push_interaction(rt.input.interactions, interaction::KeyEdit{ime::Preedit{pe->text, pe->cursor}});
    out.redraw = true;
  } else if (const auto* c = std::get_if<ImeCommit>(&event)) {
    push_interaction(rt.input.interactions, interaction::KeyEdit{ime::Commit{c->text}});
    out.redraw = true;
  } else if (std::holds_alternative<ImeEnabled>(event)) {
    push_interaction(rt.input.interactions, interaction::KeyEdit{ime::Enabled{}});
    out.redraw = true;
  } else if (std::holds_alternative<ImeDisabled>(event)) {
    push_interaction(rt.input.interactions, interaction::KeyEdit{ime::Disabled{}});
    out.redraw = true;
  } else if (const auto* mv = std::get_if<CursorMoved>(&event)) {
    InputTables t = runtime_input_tables(rt);
    pointer_move(rt.input, t, Point{mv->x / scale, mv->y / scale}, true);
    (void)popup_pointer_moved(runtime_popup_view(rt), Point{mv->x / scale, mv->y / scale});
    out.redraw = true;
  } else if (std::holds_alternative<CursorLeft>(event)) {
    InputTables t = runtime_input_tables(rt);
    pointer_left_window(rt.input, t);
    out.redraw = true;
  } else if (const auto* b = std::get_if<MouseInput>(&event)) {
    // The menu is asked first: a true answer keeps the press or release from the elements beneath
    // it.
    if (!popup_button(runtime_popup_view(rt), b->pressed)) button_route(rt, host, *b);
    out.redraw = true;
  } else if (const auto* w = std::get_if<MouseWheel>(&event)) {
    wheel_route(rt, host, *w);
    out.redraw = true;
  } else if (const auto* touch = std::get_if<Touch>(&event)) {
    // The division runs in double and only the quotient is narrowed to float.
    const Point at{float(touch->x / double(scale)), float(touch->y / double(scale))};
    touch_input(runtime_input_view(rt), TouchEvent{touch->finger, finger_phase(touch->phase), at});
    out.redraw = true;
  } else if (const auto* pinch = std::get_if<PinchGesture>(&event)) {
    gesture_route(rt, *pinch, gesture_magnify);
    out.redraw = true;
  } else if (const auto* turn = std::get_if<RotationGesture>(&event)) {
    gesture_route(rt, *turn, gesture_rotate);
    out.redraw = true;
  } else if (std::holds_alternative<DoubleTapGesture>(event)) {
    // This event brings no delta or phase, so it bypasses gesture_route but keeps its rule: no
    // pointer position, no gesture.
    if (const std::optional<Point> at = rt.input.pointer.pointer_position) gesture_smart_magnify(runtime_input_view(rt), *at);
    out.redraw = true;
  }
  return out;
}

}  // namespace zarn
