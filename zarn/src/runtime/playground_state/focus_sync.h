#pragma once
// Where keyboard focus sits while the playground is open: on the stage (the element keyed
// "playground-stage-N" or inside it), in the side column ("playground-side") or elsewhere.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/playground_state/playground_view.h"

namespace zarn {

// The number of the nearest stage at or above the element.
std::optional<uint32_t> stage_slot_of(std::span<const ElementRecord> table, size_t element);
// The stage number a key names: "playground-stage-" and an unsigned 32-bit decimal.
std::optional<uint32_t> stage_key_number(std::string_view key);
// Brings the playground's focus record in step with the focused element; a keyboard move
// (the ring shows) leaves the region to the key handling.
void playground_sync_focus(const PlaygroundView& pv);
// Whether the focused element is a side column slot, kept in the focus record; a change asks
// for a new frame. True when it changed.
bool playground_focus_slot(const PlaygroundView& pv);
// The same, looking the focused element up in `table`: a commit's focus repair moves focus in
// the table it is about to install.
bool playground_focus_slot_in(const PlaygroundView& pv, std::span<const ElementRecord> table);

// The key paths of the side column's controls among elements [start, end): those that take
// focus or edit text, are visible for focus and lie inside "playground-side"; in document order.
std::vector<std::string> side_focus_candidates(const PlaygroundView& pv, size_t start, size_t end);
// All of the side column's controls.
std::vector<std::string> side_focus_keys(const PlaygroundView& pv);

// Takes the focused element's record out, leaving nothing focused and the taken key as the last
// focused one; none when nothing was focused.
std::optional<Focused> focus_take(FocusState& focus);
// Puts a taken record back, unless something was focused meanwhile (then it is dropped).
void playground_slot_assign(FocusState& focus, std::optional<Focused> saved);

}  // namespace zarn
