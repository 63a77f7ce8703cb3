#pragma once
// Delivering one interaction: the state of a delivery and its methods, filed by concern in the
// deliver_*.cpp files beside it. Internal to the delivery room, not part of the runtime's
// interface: the runtime calls `interaction_dispatch` (dispatch.h).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn/src/el/handlers.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/dispatch/dispatch_view.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/records/trace_log.h"
#include "zarn/src/runtime/records/turn_effects.h"

namespace zarn {

struct ElementRecord;
struct KeyStageCalls;

struct Delivery {
  using Member = Handler ElHandlers::*;

  const DispatchView& dv;
  InputTables tables;
  TurnEffects& effects;
  const bool named;
  bool handled = false;
  bool found = false;  // a handler was there to call
  // The live-latch rule of keyboard entry: 2 until a handler consumes, then each consuming
  // handler's own word, and 0 for good once one left it clear.
  uint8_t latch = 2;

  // What the handlers of one key press read of it: set at the key's entry; `physical_code` is
  // the key's own while application handlers run and none while built-in actions do.
  struct KeyInfo {
    std::optional<std::string> target;
    uint8_t physical_code = key_code::kNone;
    bool repeat = false;
    bool builtin = false;
  };
  std::optional<KeyInfo> key_info = std::nullopt;

  // The button behind a press or drag step, as handlers read it from their record.
  static uint32_t input_state_of(uint16_t button, uint16_t extra_button) {
    return uint32_t(button) | uint32_t(extra_button) << 16;
  }

  // dispatch.cpp: running handlers and merging what they asked for.

  void latch_rule(const Cx& cx);

  // The dispatch's own lines, for a trace sink and the motion recording's marks; `line` builds
  // the text only when one of them is there.
  template <class Line>
  void trace(Line&& line) {
    input_trace(dv.in.input.trace, &dv.in.scene, std::forward<Line>(line));
  }

  // The lines of keys, also kept for the tracing flag alone.
  void trace_key(std::string line);

  Cx new_cx();

  void run(const Handler& h, const Interaction& i);

  // A handler whose delivery passes a declined event on: its answer. What a declining handler
  // asked for is merged all the same, but it changed nothing that skips a rebuild, and it
  // leaves the live latch cleared.
  bool offer(const Handler& h, const Interaction& i);

  // The common end of a delivery that called something.
  void finish(TurnEffects&& e, bool result);

  // From the element up its parents to the first with the handler.
  void bubble(std::optional<uint32_t> from, Member m, const Interaction& i);

  // The application's key filter sees a key press before any element does.
  bool filtered(const KeyEvent& key);

  std::optional<uint32_t> focused();

  // The first live element with the key in table order that is neither leaving, hidden nor
  // outside the modal scope, and the handler it has in the slot.
  const Handler* candidate_handler(const std::string& key, Member m) const;

  // The focused element when it can take keys now: a focus target visible for focus.
  std::optional<uint32_t> key_target();

  // The kinds that name their element go to its handler of their kind; false for the others.
  bool element_kind(const Interaction& i);

  // deliver_keys.cpp: keyboard entry, key presses and releases, activation, the typing run.

  void press_element(uint32_t e);

  // Space, and Enter where the element takes it, press the focused element or its focused link.
  // An element that takes focus as a highlight is pressed only once keys showed focus on it:
  // until then the key only keeps the ring hidden.
  bool activate(uint32_t f, const KeyEvent& event, bool shown);

  // The focused element's key handlers, nearest first, collected before any runs; the walk
  // ends at a hidden, leaving or out-of-scope element. The first that takes the key ends it;
  // what all decline goes on to the built-in keys. Text fields take keys through their own
  // path, not these.
  bool offer_to_key_handlers(const Interaction& i);

  bool filter_with_trace(const KeyEvent& event);

  KeyStageCalls stage_calls();

  // A modifier key going down or up: the window's filter when nothing is focused, else the
  // filter after the focused field; a release goes on to the key-up listeners.
  void modifier_key(const KeyEvent& event, const Interaction& i);

  // Control+V with no field focused asks the clipboard for the window root's paste handler;
  // the paste arrives later as its own interaction.
  bool window_paste_key(const KeyEvent& event);

  // A pressed key, offered in order to the focused element's key handlers (nearest first, until
  // one takes it), Enter's default action, the playground, the window's key filter when nothing
  // is focused, a focused field, Tab and F6, the modal's dismissal, value steps and group
  // navigation, activation, the filter when something is focused, select all and copy, the
  // context-menu key and the page keys; the first that takes it ends the walk.
  void key(const KeyEvent& event, const Interaction& i, bool repeat, uint8_t physical_code = key_code::kNone);

  // The elements that had focus when the key went down and that have it now, each with its
  // ancestors (up to a hidden or out-of-scope one), the key-down branch first; with neither,
  // or with focus on the modal's root, every key-up listener in scope from the last element.
  void key_up(const KeyEvent& event, const Interaction& i, uint8_t physical_code = key_code::kNone);

  bool composing();

  bool typing_into_field();

  // A key going down while a field has the focus joins the typing run; any other fresh press
  // ends it and notes the focus its release goes to.
  void typing_press(bool repeat);

  // The release of a key of the typing run is the field's: no key-up handler hears it.
  bool typing_release();

  static const Handler& key_up_handler(const ElementRecord& r);

  // Keyboard entry: the modifier keys' state and their `Modifier` events, the focus a press
  // leaves for its release, then the key's release or its press.
  // An auto-repeat of the held activation key once focus moved since it went down (a held
  // Enter doesn't press the dialog its first press opened); a press keeps or ends the hold.
  bool hold_dropped(uint8_t code, const Key* key, bool repeat);

  void keyboard(const interaction::KeyboardInput& k, const Interaction& i);

  // The focused live element's raw key handler sees the window's key event before anything else.
  bool focused_raw_key(const Interaction& i);

  // The application hears of a new modifier state once per change, not once per key.
  void modifiers_report();

  // Keyboard entry, and the live latch it leaves: the answer of the delivery.
  bool keyboard_entry(const interaction::KeyboardInput& k, const Interaction& i);

  // A key stroke of the window or for the playground's story: the answer of the delivery.
  bool key_stroke(const interaction::KeyStroke& s, const Interaction& i);

  // deliver_fields.cpp: text fields' keys, text, pastes, compositions and menus.

  // The focused field's own keys go to its buffer; a submit runs the form's default action and
  // what the field passes on goes on through key handling.
  bool field_key(const KeyEvent& event, bool repeat);

  // Text that arrives whole goes to the focused field: an input method's commit, or a paste.
  bool field_text(const std::string_view* commit, const interaction::Paste* paste);

  // A paste goes to the focused field, else to the window root's paste handler. One asked for
  // by key goes only where it was asked for: to the field that still has the focus, or, asked
  // for with no field focused, nowhere once a field took the focus.
  void paste(const interaction::Paste& p, const Interaction& i);

  // Input-method text the focused field does not take goes to the window root's text-input
  // handler, which also hears the input method turning on and off.
  bool window_text_input(const ImeInput& input, const Interaction& i);

  void key_edit(const interaction::KeyEdit& edit, const Interaction& i);

  // The window losing the keyboard ends a composition: the window's own is committed as it
  // stands, a field's is kept as its text.
  void finish_composition();

  // A field's own menu, for a right-click on it or the context-menu key.
  bool field_menu(const std::string& key, std::optional<Point> caret_at, Point at);

  // The focused link's own menu, at the bottom-left corner of the link's first piece.
  bool focused_link_menu(uint32_t f);

  // The context-menu key, or Shift+F10: the focused link's menu, the focused field's menu, else
  // the nearest secondary press handler from the focused element up, at the element's
  // bottom-left corner.
  bool context_menu_key(const KeyEvent& event, bool repeat);

  void field_compose(const ime::Preedit& pre);

  // The press's own record, when the pointer left one for this field; else a single click.
  void field_press(const interaction::FieldPointer& press);

  void field_finish_composition();

  // A press in a field gives it the keyboard and places the caret or selects; a drag step
  // extends the selection.
  void field_pointer(const interaction::FieldPointer& press);

  // deliver_pointer.cpp: wheel, gestures, drags, links, hover changes, dismissal, focus moves.

  enum class WheelAnswer : uint8_t { Declined, Taken, NoHandler };

  WheelAnswer wheel_deliver(const std::string& key, const Interaction& i);

  // One wheel event: the element that took the first event of its sequence gets the rest of it
  // while it takes them; what no element takes, and the rest of a sequence its element
  // declined, scrolls the viewport under the pointer.
  void wheel(const interaction::Wheel& w, const Interaction& i);

  void focus_move(std::optional<std::string> target, bool visible);

  // Focus placed by hover is a highlight: drawn focused without the ring; none ends it.
  void focus_highlight(const std::optional<std::string>& target);

  void dismiss(const std::string& key, const Interaction& i);

  // The element's link by index, its url handed to `on_link`; a link index past the element's
  // links (its text changed since the press) calls nothing.
  template <class LinkKind>
  bool link(LinkKind item, Member m, std::string_view label);

  // A step of a drag: the Down step starts the carried value at 0, each later one gets what the
  // step before left; a handler may ask for its held press to come again after a delay.
  void drag(const std::string& key, const DragEvent& event, const Interaction& i, bool out);

  // The end of a drag out is traced even when its element is gone.
  void drag_end(const interaction::DragEnd& end, const Interaction& i);

  // The window gaining or losing the keyboard.
  void window_focus(const interaction::WindowFocus& f, const Interaction& i);

  void gesture(const interaction::Gesture& g, const Interaction& i);

  void hover_change(const interaction::HoverChange& hc, const Interaction& i);

  // deliver_drops.cpp: files dragged over and dropped, file dialog answers.

  // A file-drop handler runs with the point it is about, when known.
  template <class F>
  void drop_run(F&& call, std::optional<std::array<float, 4>> point);

  // Local and window coordinates of the point in the first element with the key.
  std::optional<std::array<float, 4>> drop_point_for(const std::string& key, std::optional<Point> at);

  using DropHoverFn = std::function<void(Cx&, bool)>;

  DropHoverFn drop_hover_handler(const std::string& key, bool accepts);

  // The element showing the drop hover changes: the old one hears it leave (through the handler
  // that heard it enter when it is gone), then the new one hears it enter.
  bool drop_hover(std::optional<std::pair<std::string, bool>> next, std::optional<Point> at);

  // Files over the window: the target under the pointer gets the hover, and follows the
  // pointer while it takes them.
  bool drop_move(const std::vector<std::string>& paths, std::optional<Point> at);

  void drop_files(interaction::DropFiles d);

  void file_dialog(const interaction::FileDialogResult& r);

  // deliver_a11y.cpp: what assistive technologies ask.

  // What an assistive technology asked of an element, through the paths pointer and keys take.
  void accessibility(const interaction::AccessibilityAction& a);
};

}  // namespace zarn
