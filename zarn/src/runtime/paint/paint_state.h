#pragma once
// The paint state of the walk with the clip scope it lives in. One entry per element, rebuilt
// every frame; children start from a copy of their parent's entry.
#include <cstdint>
#include <optional>
#include <span>

#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/runtime/paint/clip_scope.h"
#include "zarn/src/runtime/paint/pixel_snap.h"
#include "zarn/src/runtime/records/paint_node_state.h"

namespace zarn {

// The state of a root: the window's scroll offset taken back vertically.
PaintNodeState paint_root_state(std::optional<float> window_scroll);

// Where an element's clip lies on the window: its element clip mapped through its scope.
// Not present, or an index past the table: the unbounded clip.
Vec4 node_clip_rect(bool present, uint64_t index, std::span<const PaintNodeState> states,
                    std::span<const ClipScope> scopes);

// `rect` (logical edges) of an element mapped through its clip scope and cut by the scope's
// clip; unchanged without a scope or an element.
Vec4 node_scope_rect(std::optional<uint32_t> element, const Vec4& rect, float device_scale,
                     std::span<const PaintNodeState> states, std::span<const ClipScope> scopes);

}  // namespace zarn
