#pragma once
// The paint channels the painted-value checks skip for an element whose paint changes without
// a transition: bit i stands for row i of the channel table.
#include <cstdint>
#include <optional>

namespace zarn {

// `blur_instant`: the element's own transition is the instant kind (true), another kind
// (false), or it has none (unset: the blur follows `paint_instant`).
uint16_t gate_channel_mask(bool paint_instant, std::optional<bool> blur_instant);

}  // namespace zarn
