#pragma once
// Packing of the Instance fields that hold more than plain floats: the soft-edge
// fade words, the clip radius word and the 64-bit ids of a layer-cache claim.
#include <array>
#include <cstdint>

#include "zarn/src/instance/instance.h"

namespace zarn {

// Edges in the order left, top, right, bottom.
using EdgeFades = std::array<float, 4>;
// Corners in the order top-left, top-right, bottom-right, bottom-left.
using CornerRadii = std::array<float, 4>;

// The four fade words of an Instance. `origin` is where each ramp begins, `clip`
// the hard rectangle the instance carries (both x0, y0, x1, y1). fade.w is 0.
UVec4 pack_clip_fade(const EdgeFades& fades, const Vec4& origin, const Vec4& clip);

// Read back the fade widths (as stored, at half precision) and the offsets (byte/255).
EdgeFades fade_widths(const UVec4& fade);
EdgeFades fade_offsets(const UVec4& fade);

// The clip radius word for a rounded clip of `clip` (edges); 0 = no rounding.
// Negative radii are continuous corners.
uint32_t pack_clip_radii(const Vec4& clip, const CornerRadii& radii);
// The four radii a clip radius word stands for.
CornerRadii unpack_clip_radii(uint32_t word);

// A 64-bit id as four 16-bit pieces stored as exact floats, least significant first
// (a cache claim's NodeId in radii, its content hash in uv).
Vec4 split_id_u64(uint64_t id);
uint64_t join_id_u64(const Vec4& pieces);

}  // namespace zarn
