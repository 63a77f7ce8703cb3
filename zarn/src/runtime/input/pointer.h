#pragma once
// The primary pointer path: press, move and release, and the routing that cancels or resets it.
// Clicks are delivered on release and only while the pointer is still over the pressed element;
// `on_drag` hears the press at once. The effects are queued interactions, focus requests,
// selection commands and pointer state; no handler runs here except an element's drag-out
// source, which answers the data of a drag out of the window.
#include <optional>

#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"

namespace zarn {

// A key value from the window: Escape first ends a running element drag (and is used up by
// it); everything else is queued as a `KeyStroke`.
void key_event_route(InputState& s, const InputTables& t, const KeyEvent& event, bool released);

// Every window keyboard event: keeps the modifiers, lets Escape end a drag, and queues the rest
// as `KeyboardInput` without a key value.
void pointer_modifiers_set(InputState& s, const InputTables& t, const KeyInput& input);

// A new wheel sequence with no phase and no last time; with no wheel queued the latch resets.
void wheel_sequence_restart(InputState& s);

// The pointer left the window (or the host asks for a pointer reset): a new wheel sequence, and
// unless something is pressed, no pointer position and no hover.
void pointer_left_window(InputState& s, const InputTables& t);

// Ends a running element drag as cancelled at the point (the press point when absent); answers
// whether there was one. Drags inside text fields and drags out of the window are left alone.
bool pointer_drag_cancel(InputState& s, const InputTables& t, std::optional<Point> point);

// Ends every pointer activity: the window lost the pointer or the keyboard, or a pop-up opened.
// A completed click stays remembered, so a later press can still make a double press.
void pointer_cancel_all(InputState& s, const InputTables& t);

// The commit driver's reset of the whole pointer state.
void pointer_state_reset(InputState& s, const InputTables& t);

void pointer_press(InputState& s, const InputTables& t, Point p);
// `changed` is false only when release replays an unchanged position.
void pointer_move(InputState& s, const InputTables& t, Point p, bool changed);
void pointer_release(InputState& s, const InputTables& t, Point p);
// While a press drags a selection, its moving end follows what now lies under the resting
// pointer (the content scrolled or moved beneath it).
void pointer_selection_follow(InputState& s, const InputTables& t);

// The pointer position in window physical pixels plus the text-input offset, while the window
// has a text-input area; rounded half away from zero and saturated at both ends of i32.
std::optional<std::array<int32_t, 2>> text_input_position(const InputTables& t, Point p);

// The `DragEvent` of a press at the point, for one phase.
DragEvent drag_event_of(const InputTables& t, const PointerPress& press, uint32_t element, Point p, DragPhase phase);

}  // namespace zarn
