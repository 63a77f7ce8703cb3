/*
 * Translates the shell's key events into runtime records and decides what becomes of each: queued
 * for the next turn, applied to the pointer and modifier state at once, or dropped. Events with a
 * physical code go through key_event_entry, which passes releases without a record on to
 * key_state_entry; events without a code are handled by their record alone. The boolean that comes
 * back through these paths asks for a redraw. Queued interactions and a pending rebuild make later
 * state changes wait their turn as well.
 */
#include "zarn/src/window/key_input.h"

#include <utility>

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/input/window_root.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {
namespace {

using namespace window_event;

constexpr uint8_t kPauseCode = 119;

// None means the runtime has no such key; the callers then go on without a record or drop the
// event. Space is reported as text, not as a key of its own.
std::optional<Key> named_key(const logical_key::Named& n) {
  switch (n.key) {
    case NamedKey::Enter: return key::Enter{};
    case NamedKey::Backspace: return key::Backspace{};
    case NamedKey::Delete: return key::Delete{};
    case NamedKey::ArrowLeft: return key::Left{};
    case NamedKey::ArrowRight: return key::Right{};
    case NamedKey::ArrowUp: return key::Up{};
    case NamedKey::ArrowDown: return key::Down{};
    case NamedKey::Home: return key::Home{};
    case NamedKey::End: return key::End{};
    case NamedKey::PageUp: return key::PageUp{};
    case NamedKey::PageDown: return key::PageDown{};
    case NamedKey::Insert: return key::Insert{};
    case NamedKey::PrintScreen: return key::PrintScreen{};
    case NamedKey::ScrollLock: return key::ScrollLock{};
    case NamedKey::Pause: return key::Pause{};
    case NamedKey::Escape: return key::Escape{};
    case NamedKey::Tab: return key::Tab{};
    case NamedKey::ContextMenu: return key::ContextMenu{};
    case NamedKey::Space: return key::Text{WipingString(" ")};
    case NamedKey::Function:
      if (n.function >= 1 && n.function <= 24) return key::Function{n.function};
      return std::nullopt;
    case NamedKey::Other: return std::nullopt;
  }
  return std::nullopt;
}

// Only ASCII capitals change, 'A' (65) to 'a' (97); other letters pass as they are.
char32_t lowered(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// The first character of a UTF-8 text; none for an empty or broken one.
std::optional<char32_t> first_character(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto b = static_cast<unsigned char>(s[0]);
  // The lead byte gives the length: 0xC3 shifted right by 5 is 6, so two bytes. A stray
  // continuation byte such as 0x80 matches no pattern and gives 0, which is refused below.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || n > s.size()) return std::nullopt;
  if (n == 1) return char32_t(b);
  // The mask keeps the lead byte's payload bits, and each further byte adds six. For 0xC3 0xA9
  // that is 3, then 3 * 64 + 0x29 = 0xE9, the letter é.
  char32_t c = b & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto x = static_cast<unsigned char>(s[i]);
    if ((x & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (x & 0x3F);
  }
  return c;
}

// A character beyond ASCII typed with Control names the key at its position, when that key's
// name is one character: shortcuts keep working on other layouts.
char32_t by_position(char32_t c, uint8_t physical) {
  if (c <= 127) return c;
  if (std::optional<std::string_view> name = physical_key_name(physical); name && name->size() == 1)
    return char32_t((*name)[0]);
  return c;
}

// Some element of the tree listens for key releases: a release keeps its key for them.
bool releases_wanted(const Runtime& rt) { return rt.input.window.key_release != 0 || rt.commit.summary.has_key_up_handlers; }

// In this state a release has no listener and nothing queued to stay in order with, so
// window_key_event skips building its record.
bool idle(const Runtime& rt) { return !releases_wanted(rt) && rt.input.interactions.empty() && !rt.rebuild_needed; }

bool queued_or_pending(const Runtime& rt) { return !rt.input.interactions.empty() || rt.rebuild_needed; }

KeyInput word_of(const key_input::Key& k) { return k; }

// Someone hears a key state without a key: the focused element's raw key handler, or the
// application's modifiers report when the flags changed since it last heard.
bool state_heard(Runtime& rt) {
  // Compares with the flags already stored, so key_state_entry must update them before it asks.
  if (rt.modifiers_report && rt.input.pointer.current_modifiers != rt.input.keys.reported_modifiers) return true;
  const auto* f = std::get_if<zarn::Focused>(&rt.input.focus.current);
  if (!f) return false;
  InputTables t = runtime_input_tables(rt);
  // The focused key may no longer match an element in the current tables; then nobody hears the
  // state.
  const std::optional<uint32_t> e = element_index_for_key(t, f->key_path);
  return e && t.elements[*e].focus().get() && t.elements[*e].focus().get()->raw_key;
}

}  // namespace

Modifiers modifiers_of_word(uint32_t s) {
  Modifiers m;
  m.shift = (s & kModShift) != 0;
  m.control = (s & kModControl) != 0;
  m.alt = (s & kModAlt) != 0;
  // The shortcut flag mirrors Control here, so the two are equal in each record made from a
  // modifier word.
  m.command = m.control;
  m.super = (s & kModSuper) != 0;
  return m;
}

// Without Control, a character event keeps its whole text. With Control it becomes a command on
// one lowercased character, so "V" and "v" give the same shortcut.
std::optional<KeyEvent> key_record_from_event(const KeyboardInput& e, uint32_t modifiers) {
  const Modifiers m = modifiers_of_word(modifiers);
  std::optional<char32_t> c;
  if (const auto* n = std::get_if<logical_key::Named>(&e.logical)) {
    std::optional<Key> k = named_key(*n);
    if (!k) return std::nullopt;
    return KeyEvent{std::move(*k), m};
  }
  if (const auto* t = std::get_if<logical_key::Character>(&e.logical)) {
    if (!m.control) return KeyEvent{key::Text{t->text}, m};
    c = first_character(t->text.view());
    if (!c) return std::nullopt;
    c = lowered(*c);
  } else if (std::holds_alternative<logical_key::Unidentified>(e.logical)) {
    // Pause is recognised by its physical code when the shell has no logical key for it, with or
    // without Control.
    if (e.physical == kPauseCode) return KeyEvent{key::Pause{}, m};
    if (!m.control || !e.base_character) return std::nullopt;
    const char32_t b = *e.base_character;
    // Space, control characters and the range 127 to 159 make no command.
    if (b <= 32 || (b >= 127 && b <= 159)) return std::nullopt;
    c = lowered(b);
  } else {
    return std::nullopt;  // a dead key
  }
  return KeyEvent{key::Command{by_position(*c, e.physical)}, m};
}

key_input::Key key_state_of(const KeyboardInput& e, uint32_t modifiers) {
  return key_input::Key{modifiers_of_word(modifiers), e.pressed, e.repeat, e.physical};
}

bool key_state_entry(Runtime& rt, const KeyInput& state) {
  PointerState& p = rt.input.pointer;
  if (const auto* k = std::get_if<key_input::Key>(&state)) {
    p.current_modifiers = k->modifiers;
  } else if (const auto* m = std::get_if<key_input::ModifiersChanged>(&state)) {
    p.current_modifiers = m->modifiers;
    // Only a modifier change or a reset touches this flag; a plain key state leaves it as it was.
    p.shift_extends = m->modifiers.shift;
  } else {
    // The remaining kind of state carries no modifiers: the stored word and the flags are all
    // cleared.
    rt.input.window.modifier_state = 0;
    p.current_modifiers = Modifiers{};
    p.shift_extends = false;
  }
  // A modifier key's change has `Modifier` events to tell: it takes the turn too.
  const ModifierChanges changes = modifier_changes(rt.input.keys.modifiers, state);
  if (queued_or_pending(rt) || changes.pressed != 0 || changes.released != 0 || state_heard(rt)) {
    // Read before the call below, so that what it queues doesn't count. The answer is true only
    // for a queue that was empty on entry.
    const bool was_empty = rt.input.interactions.empty();
    InputTables t = runtime_input_tables(rt);
    pointer_modifiers_set(rt.input, t, state);
    return was_empty;
  }
  // Nothing waits for the turn: the state is applied now and nobody handles it.
  return false;
}

bool key_event_entry(Runtime& rt, const KeyInput& state, std::optional<KeyEvent> record,
                     std::optional<char32_t> base_character) {
  const auto* k = std::get_if<key_input::Key>(&state);
  // A running pointer drag gets the first claim on Escape. When it is cancelled, the press goes no
  // further and reaches no key handler.
  if (k && k->pressed && k->code == key_code::kEscape) {
    InputTables t = runtime_input_tables(rt);
    if (pointer_drag_cancel(rt.input, t, rt.input.pointer.pointer_position)) return true;
  }
  // Releases and modifier changes without a record are pure state. A press without one is still
  // queued, with an empty payload, so its physical key is not lost.
  const bool to_state = k ? !k->pressed : std::holds_alternative<key_input::ModifiersChanged>(state);
  if (!record && to_state)
    return key_state_entry(rt, state);
  // The flags take effect now, ahead of the turn that handles the queued key.
  if (k) rt.input.pointer.current_modifiers = k->modifiers;
  if (k && k->pressed) tooltip_input(rt, std::nullopt);
  std::optional<KeyPayload> payload;
  if (record) payload = KeyPayload{std::move(*record), base_character};
  push_interaction(rt.input.interactions, interaction::KeyboardInput{std::move(payload), state});
  return true;
}

bool key_up_entry(Runtime& rt, KeyEvent record) {
  // A release must not overtake what is already queued, so it joins the queue even when no element
  // listens for it.
  if (queued_or_pending(rt) || rt.commit.summary.has_key_up_handlers) {
    push_interaction(rt.input.interactions, interaction::KeyUp{std::move(record)});
    return true;
  }
  WindowKeys& w = rt.input.window;
  if (w.key_release == 1) {
    const bool accepts_text = focused_text_input_target(runtime_input_tables(rt)).has_value();
    // Tracked presses are counted off by their releases. With a count of 2, the first release
    // leaves 1 and the second ends the count, moving to 1 if the focus accepts text and to 0
    // otherwise; both releases are dropped. Only in state 0, without a text target, is a release
    // queued.
    if (w.press_tracking == 2) {
      if (w.press_count > 0) --w.press_count;
      if (w.press_count == 0) w.press_tracking = accepts_text ? 1 : 0;
    } else if (w.press_tracking == 1 && !accepts_text) {
      w.press_tracking = 0;
    } else if (w.press_tracking == 0 && !accepts_text) {
      push_interaction(rt.input.interactions, interaction::KeyUp{std::move(record)});
      return true;
    }
  }
  // Dropped: the record's text wipes itself as it goes.
  return false;
}

// An editable focused element takes the paste. Any other focused text input refuses it, even if
// the window has a paste handler; with neither, the root's handler decides.
bool paste_target_present(Runtime& rt) {
  InputTables t = runtime_input_tables(rt);
  const auto* f = std::get_if<zarn::Focused>(&rt.input.focus.current);
  if (f) {
    std::optional<uint32_t> e = element_index_for_key(t, f->key_path);
    const Box<EditState>* s = e ? &t.elements[*e].edit_state() : nullptr;
    if (s && *s && (*s)->editable) return true;
    if (focused_text_input_target(t)) return false;
  }
  const std::optional<uint32_t> root = window_scope_root(t);
  return root && record_handlers(t.elements[*root]).on_window_paste;
}

void paste_request_send(Runtime& rt, ClipboardPort& port) {
  ClipboardReadRequest read;
  if (const auto* f = std::get_if<zarn::Focused>(&rt.input.focus.current)) read.target_key = f->key_path;
  // The kind is worked out from the request, so the target key must be filled in first.
  read.paste_kind = paste_kind_of(runtime_input_tables(rt), read);
  clipboard_message::Request request{std::move(read), port.reply};
  // The runtime's own clipboard takes the request directly, and the port's worker is neither
  // started nor asked.
  if (rt.clipboard.own) {
    rt.clipboard.own->apply(std::move(request));
    return;
  }
  // The worker is started on demand, before the send. Callbacks the port lacks are skipped.
  if (port.running && !port.running() && port.start) port.start();
  if (port.send) (void)port.send(std::move(request));
}

bool window_key_event(Runtime& rt, uint32_t modifiers, const KeyboardInput& e, ClipboardPort& port) {
  if (e.synthetic) return false;
  const bool identified = e.physical != key_code::kNone;
  // A release nobody waits for still updates the modifier state if its physical key is known;
  // otherwise it has nothing to tell.
  if (!e.pressed && idle(rt)) {
    if (!identified) return false;
    return key_event_entry(rt, word_of(key_state_of(e, modifiers)), std::nullopt, e.base_character);
  }
  std::optional<KeyEvent> record = key_record_from_event(e, modifiers);
  if (identified) return key_event_entry(rt, word_of(key_state_of(e, modifiers)), std::move(record), e.base_character);
  if (!record) return false;
  if (!e.pressed) return key_up_entry(rt, std::move(*record));
  const Modifiers& m = record->modifiers;
  const auto* c = std::get_if<key::Command>(&record->key);
  // Reached only by presses without a physical code, since identified keys have returned above.
  // The character is already lowercased, so a capital V from Caps Lock matches too, while Shift,
  // Alt or Super rules the paste out.
  if (c && c->character == U'v' && m.control && !m.shift && !m.alt && !m.super && paste_target_present(rt)) {
    paste_request_send(rt, port);
    return true;
  }
  // Repeats wait for the turn, whereas a first press is routed straight away below.
  if (e.repeat) {
    push_interaction(rt.input.interactions, interaction::KeyStroke{std::move(*record), false, false, true});
    return true;
  }
  InputTables t = runtime_input_tables(rt);
  key_event_route(rt.input, t, *record, false);
  return true;
}

bool window_modifiers_event(Runtime& rt, uint32_t& modifiers, uint32_t state) {
  // Both copies of the word, the host's and the runtime's, are replaced before the change is
  // applied or queued.
  modifiers = state;
  rt.input.window.modifier_state = state;
  return key_state_entry(rt, key_input::ModifiersChanged{modifiers_of_word(state)});
}

}  // namespace zarn
