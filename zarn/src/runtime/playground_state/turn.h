#pragma once
// The playground's turn: once per commit, before the tree is built, it keeps the focus record in
// step and applies the queued actions in order (open, close, select, replay, variants,
// triggers, the footer's settings, groups).
#include <cstdint>

#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/playground_state/playground_state.h"
#include "zarn/src/runtime/playground_state/playground_view.h"

namespace zarn {

void playground_turn(const PlaygroundView& pv);

// Leaves the current entry, selects `entry` (clamped) and, while open, builds it afresh. With
// `cx`, what the stories ask as they go and as they show goes into it.
void playground_select(PlaygroundState& s, uint32_t entry, HandlerState running, Cx* cx = nullptr);
// With `cx`, the trigger's requests go into it.
void playground_fire_trigger(PlaygroundState& s, char32_t key, Cx* cx = nullptr);
// Before a commit's scroll pass: when the turn queued nothing but triggers, fires them at `now`
// with handler contexts whose requests join `effects`, so that an element a trigger keeps in
// place is kept through the commit that shows its change.
void playground_fire_queued_triggers(PlaygroundState& s, double now, HandlerState running, TurnEffects& effects);
// Expands the groups that hide the entry.
void playground_reveal(PlaygroundState& s, uint32_t entry);
// Moves the list selection onto the outermost collapsed group hiding it.
void playground_track_hidden_selection(PlaygroundState& s);
void playground_apply_action(PlaygroundState& s, PlaygroundAction action, HandlerState running, Cx* cx = nullptr);

}  // namespace zarn
