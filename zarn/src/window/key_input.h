#pragma once
// The window's keys in the runtime's terms: the key record (the runtime's key with the five
// modifier flags) made from the shell's key event, the key-state record that travels with it,
// and the entries that queue a key for the next turn, apply it at once, or drop a release
// nobody waits for. Control+V asks the clipboard at the press. UI thread only.
#include <cstdint>
#include <optional>
#include <string_view>

#include "zarn/src/clipboard/requests.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/keys/physical_key_name.h"
#include "zarn/src/platform/window_event.h"
#include "zarn/src/runtime/forward.h"

namespace zarn {

// Shift, Control, Alt, the shortcut modifier (Control here) and Super of a modifier word.
Modifiers modifiers_of_word(uint32_t state);

// The runtime's key for a key event under the modifier word; none for keys it has no key for.
std::optional<KeyEvent> key_record_from_event(const window_event::KeyboardInput& event, uint32_t modifiers);

// The key-state record of a key event.
key_input::Key key_state_of(const window_event::KeyboardInput& event, uint32_t modifiers);

// Each answers whether the window should be redrawn.
bool key_event_entry(Runtime& rt, const KeyInput& state, std::optional<KeyEvent> record,
                     std::optional<char32_t> base_character);
bool key_state_entry(Runtime& rt, const KeyInput& state);
bool key_up_entry(Runtime& rt, KeyEvent record);

// A paste has somewhere to go: the focused element edits text.
bool paste_target_present(Runtime& rt);
// Asks for the clipboard's content for the focused field now: from the runtime's own clipboard
// when it has one, else through the worker, answered through the host.
void paste_request_send(Runtime& rt, ClipboardPort& port);

// One key event of the window, as the host receives it.
bool window_key_event(Runtime& rt, uint32_t modifiers, const window_event::KeyboardInput& event, ClipboardPort& port);
// A modifier change: the host's word is replaced.
bool window_modifiers_event(Runtime& rt, uint32_t& modifiers, uint32_t state);

}  // namespace zarn
