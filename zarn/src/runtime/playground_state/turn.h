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

// Leaves the current entry, selects `entry` (clamped) and, while open, builds it afresh.
void playground_select(PlaygroundState& s, uint32_t entry, HandlerState running);
void playground_fire_trigger(PlaygroundState& s, char32_t key);
// Expands the groups that hide the entry.
void playground_reveal(PlaygroundState& s, uint32_t entry);
// Moves the list selection onto the outermost collapsed group hiding it.
void playground_track_hidden_selection(PlaygroundState& s);
void playground_apply_action(PlaygroundState& s, PlaygroundAction action, HandlerState running);

}  // namespace zarn
