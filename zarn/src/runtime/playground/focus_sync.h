#pragma once
// Where keyboard focus sits while the playground is open: on the stage (the element keyed
// "playground-stage-N" or inside it), in the side column ("playground-side") or elsewhere.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/playground/playground_view.h"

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

}  // namespace zarn
