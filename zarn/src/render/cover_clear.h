#pragma once
// A frame whose first record is a plain box over the whole target starts from that box's colour:
// the frame pass clears to it and draws from the next record. What the box drew is exactly its
// fill at every pixel, over a cleared target; on a CPU device, shading it cost as much as the
// rest of a typical window's frame.
#include <cstdint>
#include <optional>
#include <span>

#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/types.h"
#include "zarn/src/instance/instance.h"

namespace zarn::render {

// The first record's premultiplied fill where it is a box without border, corners, softened
// edge or fade that covers every pixel of a width × height target, inside its clip.
std::optional<Vec4> cover_fill(std::span<const Instance> instances, uint32_t width, uint32_t height);

// Where the frame pass may start from the cover: a clear whose colour the cover's blend leaves
// as the cover (transparent, or under an opaque cover) into a target without sRGB encoding,
// whose conversion of drawn colours may round otherwise than a clear's. Sets the clear to the
// cover and answers the first record to draw: 1, or 0 where the cover must be drawn.
uint32_t start_from_cover(const std::optional<Vec4>& cover, gpu::TextureFormat format, gpu::LoadOp& load);

}  // namespace zarn::render
