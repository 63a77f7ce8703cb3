/*
 * Replays scripted events on a tool window and answers its menus and file dialogs.
 * tool_apply_input handles the common kinds and passes the rest to headless_pointer_input; most
 * become window events sent through route, while keys, wheel turns, flings, pastes and file drags
 * enter at their own functions. The pointer position kept in the runtime is shared by all of them:
 * presses and scrolls first move it to the event's point if it is elsewhere. Script points are in
 * window points and are multiplied by the scale wherever a window event expects physical pixels.
 */
#include "zarn/src/tooling/tool_input.h"

#include <cmath>
#include <string.h>
#include <utility>

#include "zarn-base/src/number_text.h"
#include "zarn-base/src/unicode_text.h"
#include "zarn/src/clipboard/html_sanitize.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/input/wheel.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/selection/links.h"
#include "zarn/src/tooling/crop.h"
#include "zarn/src/tooling/headless_run.h"
#include "zarn/src/window/events.h"
#include "zarn/src/runtime/input/file_drop.h"
#include "zarn/src/window/host_file_drops.h"
#include "zarn/src/window/key_input.h"

namespace zarn {
namespace {

using namespace script_kind;
namespace we = window_event;

// The scale is copied into the host before each event, so a changed scale counts from the next
// one. The clipboard port handed over is an empty one.
void route(ToolRuntime& t, const WindowEvent& e) {
  ClipboardPort none;
  t.input_host.scale = t.runtime->request.scale > 0 ? t.runtime->request.scale : 1;
  (void)window_event_route(*t.runtime, t.input_host, e, none);
}

// Falls back to 1 just as route does; the two must agree, or positions would be scaled by one
// factor and read by another.
float device_scale(const ToolRuntime& t) { return t.runtime->request.scale > 0 ? t.runtime->request.scale : 1; }

// The window reports positions in physical pixels.
void move_to(ToolRuntime& t, Point p) {
  // At scale 2 the point (10, 20) is sent as (20, 40).
  const float s = device_scale(t);
  route(t, we::CursorMoved{p.x * s, p.y * s});
}

// A button goes down or up where the pointer is, as in the window: a pointer elsewhere moves
// there first.
void button_at(ToolRuntime& t, Point p, we::MouseButton b, bool pressed) {
  const std::optional<Point>& at = t.runtime->input.pointer.pointer_position;
  // The comparison is exact, so a press at the very point of the last move sends no second move. A
  // pointer with no position yet is always moved.
  if (!at || at->x != p.x || at->y != p.y) move_to(t, p);
  route(t, we::MouseInput{b, 0, pressed});
}

// Primary and secondary have no code here and would come out as Other; tool_apply_input names
// those two buttons itself.
we::MouseButton mouse_button(uint16_t code) {
  switch (code) {
    case 2: return we::MouseButton::Middle;
    case 3: return we::MouseButton::Back;
    case 4: return we::MouseButton::Forward;
    default: return we::MouseButton::Other;
  }
}

// Control and Command share one bit, so the window layer cannot tell them apart, and holding both
// is the same as holding one.
uint32_t modifier_word(const Modifiers& m) {
  uint32_t w = 0;
  if (m.shift) w |= we::kModShift;
  if (m.control || m.command) w |= we::kModControl;
  if (m.alt) w |= we::kModAlt;
  if (m.super) w |= we::kModSuper;
  return w;
}

// The window layer's name for the key a script names.
we::LogicalKey logical_of(const Key& k) {
  using we::NamedKey;
  // The second argument carries the number of a function key; the other keys leave it 0.
  auto named = [](NamedKey n, uint8_t f = 0) { return we::LogicalKey{we::logical_key::Named{n, f}}; };
  if (const auto* x = std::get_if<key::Text>(&k)) return we::logical_key::Character{x->text};
  // A command key becomes a plain character like typed text. That it is a command shows only in
  // the modifiers sent along with it.
  if (const auto* c = std::get_if<key::Command>(&k)) {
    std::string s;
    append_utf8(s, c->character);
    return we::logical_key::Character{WipingString(s)};
  }
  if (const auto* f = std::get_if<key::Function>(&k)) return named(NamedKey::Function, f->number);
  if (std::holds_alternative<key::Enter>(k)) return named(NamedKey::Enter);
  if (std::holds_alternative<key::Backspace>(k)) return named(NamedKey::Backspace);
  if (std::holds_alternative<key::Delete>(k)) return named(NamedKey::Delete);
  if (std::holds_alternative<key::Left>(k)) return named(NamedKey::ArrowLeft);
  if (std::holds_alternative<key::Right>(k)) return named(NamedKey::ArrowRight);
  if (std::holds_alternative<key::Up>(k)) return named(NamedKey::ArrowUp);
  if (std::holds_alternative<key::Down>(k)) return named(NamedKey::ArrowDown);
  if (std::holds_alternative<key::Home>(k)) return named(NamedKey::Home);
  if (std::holds_alternative<key::End>(k)) return named(NamedKey::End);
  if (std::holds_alternative<key::PageUp>(k)) return named(NamedKey::PageUp);
  if (std::holds_alternative<key::PageDown>(k)) return named(NamedKey::PageDown);
  if (std::holds_alternative<key::Insert>(k)) return named(NamedKey::Insert);
  if (std::holds_alternative<key::PrintScreen>(k)) return named(NamedKey::PrintScreen);
  if (std::holds_alternative<key::ScrollLock>(k)) return named(NamedKey::ScrollLock);
  if (std::holds_alternative<key::Pause>(k)) return named(NamedKey::Pause);
  if (std::holds_alternative<key::Escape>(k)) return named(NamedKey::Escape);
  if (std::holds_alternative<key::Tab>(k)) return named(NamedKey::Tab);
  if (std::holds_alternative<key::ContextMenu>(k)) return named(NamedKey::ContextMenu);
  // A key kind not listed above arrives without a name; a new kind needs its own line here.
  return we::logical_key::Unidentified{};
}

// The event's own modifiers go with the key. Those held in input_host are neither read nor changed
// here.
void send_key(ToolRuntime& t, we::KeyboardInput in, const Modifiers& m) {
  ClipboardPort none;
  (void)window_key_event(*t.runtime, modifier_word(m), in, none);
}

// clear alone would leave the old bytes in the buffer, and a plain memset before it could be
// optimised away; explicit_bzero is not.
void wipe(std::string& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

// All file events go through the same t.file_drops, which ties the separate events of one hover or
// drop together.
void file_event(ToolRuntime& t, Point p, const WindowEvent& e) {
  (void)host_file_drop_event(t.file_drops, t.runtime->input, p, e);
}

// Any phase other than Began and Ended counts as Moved.
we::TouchPhase touch_phase(GesturePhase p) {
  if (p == GesturePhase::Began) return we::TouchPhase::Started;
  return p == GesturePhase::Ended ? we::TouchPhase::Ended : we::TouchPhase::Moved;
}

}  // namespace

// Another button's press is left alone: the position is then written directly, with no window
// event. With no press in progress, or a primary one, the release is sent as usual.
void script_primary_release(ToolRuntime& t, Point p) {
  PointerState& ps = t.runtime->input.pointer;
  const PointerPress* other = pressing(ps);
  if (other && other->button != uint16_t(PointerButton::Primary)) {
    ps.pointer_position = p;
    return;
  }
  button_at(t, p, we::MouseButton::Primary, false);
}

// Returns success for every kind, including one that matches no branch and so does nothing.
// Gestures carry no position, so `p` matters only to the button kinds.
Status headless_pointer_input(ToolRuntime& t, const ScriptEventKind& kind, Point p) {
  if (const auto* k = std::get_if<RawKey>(&kind)) {
    if (const auto* press = std::get_if<RawKeyPress>(&k->raw)) {
      // A physical key without a key value changes the key state only, as the window's own
      // keys without a name do.
      (void)key_event_entry(*t.runtime, key_input::Key{press->modifiers, press->pressed, press->repeat, press->code},
                            std::nullopt, std::nullopt);
    } else {
      // The held modifiers in input_host go along with the new word; the wheel branch below reads
      // them.
      const auto& mods = std::get<RawModifiers>(k->raw);
      (void)window_modifiers_event(*t.runtime, t.input_host.modifiers, modifier_word(mods.modifiers));
    }
  } else if (const auto* k = std::get_if<KeyWithCode>(&kind)) {
    we::KeyboardInput in;
    in.physical = k->raw.code;
    in.logical = logical_of(k->key);
    in.base_character = k->base;
    in.pressed = k->raw.pressed;
    in.repeat = k->raw.repeat;
    send_key(t, std::move(in), k->modifiers);
  } else if (const auto* k = std::get_if<KeyUp>(&kind)) {
    // Only the key is filled in; pressed and repeat keep their defaults, whereas KeyDown sets
    // both.
    we::KeyboardInput in;
    in.logical = logical_of(k->key);
    send_key(t, std::move(in), k->modifiers);
  } else if (const auto* w = std::get_if<Wheel>(&kind)) {
    // Straight to wheel input: Control+wheel as a pinch and Shift+wheel sideways are the
    // window's own turns of a wheel, not a script's. The wheel's modifiers join the held ones.
    const std::optional<Point>& at = t.runtime->input.pointer.pointer_position;
    // A wheel turn needs a pointer. Without one it is dropped and still reported as a success, and
    // `p` is not used in its place.
    if (!at) return {};
    WheelEvent e;
    // Imprecise turns count lines and are converted to points: 3 lines become 3 ×
    // kWheelLinePoints. Precise ones are taken as they are.
    e.dx = w->precise ? w->dx : w->dx * kWheelLinePoints;
    e.dy = w->precise ? w->dy : w->dy * kWheelLinePoints;
    e.at = *at;
    // Phase codes are 0 for began, 2 for ended and 1 for anything between.
    e.phase = uint8_t(w->phase == GesturePhase::Began ? 0 : w->phase == GesturePhase::Ended ? 2 : 1);
    // The two words are joined by OR, so a modifier both held and named by the event counts once.
    e.modifiers = modifiers_of_word(t.input_host.modifiers | modifier_word(w->modifiers));
    e.pixels = w->precise;
    wheel_input(runtime_input_view(*t.runtime), e);
  } else if (const auto* b = std::get_if<ButtonDown>(&kind)) {
    button_at(t, p, mouse_button(b->button), true);
  } else if (const auto* b = std::get_if<ButtonUp>(&kind)) {
    // Only the release of the button being pressed ends its press; the window layer checks.
    button_at(t, p, mouse_button(b->button), false);
  } else if (const auto* m = std::get_if<Magnify>(&kind)) {
    route(t, we::PinchGesture{m->delta, touch_phase(m->phase)});
  } else if (const auto* r = std::get_if<Rotate>(&kind)) {
    route(t, we::RotationGesture{r->degrees, touch_phase(r->phase)});
  } else if (std::holds_alternative<SmartMagnify>(kind)) {
    route(t, we::DoubleTapGesture{});
  }
  return {};
}

// Takes the first branch that fits the kind. Only the fallback's status is passed on; the branches
// here end in success.
Status tool_apply_input(ToolRuntime& t, const ScriptEventKind& kind, Point p) {
  if (const auto* f = std::get_if<Focus>(&kind)) {
    tool_focus_change(t, f->focused);
  } else if (std::holds_alternative<PointerMove>(kind)) {
    move_to(t, p);
  } else if (std::holds_alternative<PrimaryDown>(kind)) {
    button_at(t, p, we::MouseButton::Primary, true);
  } else if (std::holds_alternative<PrimaryUp>(kind)) {
    script_primary_release(t, p);
  } else if (std::holds_alternative<SecondaryDown>(kind)) {
    button_at(t, p, we::MouseButton::Secondary, true);
  } else if (std::holds_alternative<SecondaryUp>(kind)) {
    button_at(t, p, we::MouseButton::Secondary, false);
  } else if (const auto* k = std::get_if<KeyDown>(&kind)) {
    we::KeyboardInput in;
    in.logical = logical_of(k->key);
    in.pressed = true;
    in.repeat = k->repeat;
    send_key(t, std::move(in), k->modifiers);
  } else if (const auto* paste = std::get_if<Paste>(&kind)) {
    // A copy, since the event is const; the script's own content keeps its markup.
    ClipboardContent c = paste->content;
    // A script's markup is foreign like any other clipboard's: only the sanitised form goes on.
    if (c.html) {
      // Sanitise first, then wipe: the raw markup is the sanitiser's input and is erased before
      // the clean text replaces it.
      std::string safe = clipboard_html_sanitize(*c.html);
      wipe(*c.html);
      c.html = std::move(safe);
    }
    // The paste is queued as an interaction, with no key press and no clipboard read behind it.
    push_interaction(t.runtime->input.interactions, interaction::Paste{std::move(c), PasteCheck::None, {}});
  } else if (const auto* pe = std::get_if<ImePreedit>(&kind)) {
    std::optional<std::array<uint64_t, 2>> cursor;
    if (pe->cursor) cursor = std::array<uint64_t, 2>{pe->cursor->first, pe->cursor->second};
    route(t, we::ImePreedit{WipingString(pe->text), cursor});
  } else if (const auto* c = std::get_if<ImeCommit>(&kind)) {
    route(t, we::ImeCommit{WipingString(c->text)});
  } else if (const auto* s = std::get_if<ScrollStep>(&kind)) {
    // A scroll step is a precise wheel turn at the point.
    const std::optional<Point>& at = t.runtime->input.pointer.pointer_position;
    // The scroll event has no position of its own, so the pointer must be at the point before it
    // is sent.
    if (!at || at->x != p.x || at->y != p.y) move_to(t, p);
    // A step of 0, 0 only moves the pointer.
    if (s->dx != 0 || s->dy != 0) {
      const float scale = device_scale(t);
      // Distances are scaled like positions: a dy of 10 at scale 2 is sent as 20.
      route(t, we::MouseWheel{s->dx * scale, s->dy * scale, true, we::TouchPhase::Moved});
    }
  } else if (const auto* f = std::get_if<Fling>(&kind)) {
    const std::optional<Point>& at = t.runtime->input.pointer.pointer_position;
    if (!at || at->x != p.x || at->y != p.y) move_to(t, p);
    // Point and velocities go in unscaled, as this call bypasses the window events and their
    // physical pixels.
    fling_start(runtime_input_view(*t.runtime), p, f->vx, f->vy);
  } else if (const auto* h = std::get_if<FileHover>(&kind)) {
    // Must be read before the loop, because the hover events may themselves start a drag, which
    // would then look like an earlier one.
    const bool over = t.runtime->input.file_drag.drag.has_value();
    for (const std::string& path : h->paths) file_event(t, p, we::HoveredFile{path});
    // A drag already over the window moves to the point.
    if (over) file_drag_moved(runtime_input_view(*t.runtime), p);
  } else if (const auto* d = std::get_if<FileDrop>(&kind)) {
    // A drag over the window is let go at the drop's point.
    file_drag_moved(runtime_input_view(*t.runtime), p);
    // DropBegin and DropComplete bracket the paths, so several files form one drop. They are sent
    // even when the list is empty.
    file_event(t, p, we::DropBegin{});
    for (const std::string& path : d->paths) file_event(t, p, we::DroppedFile{path});
    file_event(t, p, we::DropComplete{});
  } else if (std::holds_alternative<FileLeave>(kind)) {
    file_event(t, p, we::HoveredFileCancelled{});
  } else {
    return headless_pointer_input(t, kind, p);
  }
  return {};
}

// The element records are gathered anew on each call, so the point follows the layout as it stands
// now. The fallback search runs only when no record matches.
Result<Point> tool_element_point(const ToolRuntime& t, std::string_view key) {
  const std::vector<ToolElement> elements = tool_elements(*t.runtime);
  std::optional<size_t> i = tool_element_lookup(elements, key);
  if (!i) {
    // A key path by its last segments, or a link by its target.
    if (std::optional<Point> p = target_point_for_key(runtime_selection_view(*t.runtime), key)) return *p;
    return error("script: no element with key " + std::string(key));
  }
  const motion::Rect& r = elements[*i].frame;
  // A frame at (10, 20) of 100 × 40 gives (60, 40).
  return Point{r.x + r.w / 2, r.y + r.h / 2};
}

std::optional<Point> tool_pointer_position(const ToolRuntime& t) { return t.runtime->input.pointer.pointer_position; }

void tool_pointer_left(ToolRuntime& t) { route(t, we::CursorLeft{}); }

bool tool_has_open_popup(ToolRuntime& t) { return popup_menu_open(runtime_popup_view(*t.runtime)) != nullptr; }

Status tool_answer_menu(ToolRuntime& t, const std::optional<std::string>& id) {
  std::shared_ptr<PopupMenuRequest> open = popup_menu_open(runtime_popup_view(*t.runtime));
  if (!open) return error("no pop-up menu is open");
  // Without an id this stays empty and is passed on as the answer that picks nothing.
  std::optional<std::string> chosen = id;
  // A script may name a top-level item by its place as well as by its id.
  if (id && !popup_item_find(open->items, *id))
    if (std::optional<uint32_t> n = read_u32_decimal(*id); n && *n < open->items.size()) chosen = open->items[*n].id;
  return field_menu_result(runtime_popup_view(*t.runtime), chosen);
}

Status tool_answer_file_dialog(ToolRuntime& t, const std::optional<std::string>& path) {
  FileDialogs& d = t.runtime->file_dialogs;
  if (!d.stored) return error("no file dialog is open");
  // The id is taken before the reset destroys it; the queued result needs it to name the dialog it
  // answers.
  const uint64_t id = d.stored->first;
  // The dialog is cleared before its answer is queued, so a second answer finds none open and
  // fails. No path means Cancel.
  d.stored.reset();
  d.state = kFileDialogNone;
  zarn::FileDialogAnswer answer = file_dialog_answer::Cancel{};
  if (path) answer = file_dialog_answer::Path{*path};
  push_interaction(t.runtime->input.interactions, interaction::FileDialogResult{std::move(answer), id});
  return {};
}

bool tool_reopen(ToolRuntime& t, bool visible_exists) {
  if (!t.app.reopen || t.lifecycle == WindowLifecycle::Closed) return false;
  const bool handled = t.app.reopen(visible_exists);
  // A rebuild is asked for whatever the hook returned, since it may have changed the state without
  // claiming the request.
  t.runtime->rebuild_needed = true;
  return handled;
}

}  // namespace zarn
