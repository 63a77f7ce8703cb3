#pragma once
// A window's uber pipelines on a CPU device, which runs every branch of the shader for every
// pixel: one a format, whose fragment stage keeps the branches of the kinds drawn so far and
// leaves out the others, with the same arithmetic. The device compiles less before the first
// frame, keeps less of it resident and shades each pixel through fewer branches. A frame that
// draws a kind outside the set makes them again for the wider set.
#include <cstdint>

#include "zarn/src/gpu/context.h"
#include "zarn/src/instance/instance.h"

namespace zarn::render {

struct Renderer;

// The fragment constant that names the kinds a pipeline draws, a bit each (uber.frag's KINDS).
inline constexpr uint32_t kKindsConstant = 0;
// Kinds 0 to 11 have a branch of their own; 9 draws nothing.
inline constexpr uint32_t kKindsWithPipelines = 0xfffu & ~(uint32_t{1} << 9);

constexpr uint32_t kind_bit(InstanceKind kind) { return uint32_t{1} << uint8_t(kind); }

// What a window's pipelines are made for before its first frame is known: boxes, text,
// pictures and the layer composite, which nearly every window draws, and the shadow its first
// pop-up brings.
inline constexpr uint32_t kFirstKindSet = kind_bit(InstanceKind::Box) | kind_bit(InstanceKind::Shadow) |
                                          kind_bit(InstanceKind::Glyph) | kind_bit(InstanceKind::Image) |
                                          kind_bit(InstanceKind::LayerBegin);

// The kinds the prepared frame draws through the uber pipelines: its runs' and, where it has
// layers, the composite's.
uint32_t kinds_drawn(const Renderer& r);

// Widens the set to what the prepared frame draws and makes the uber pipeline of every format
// again for it. Nothing where the set holds those kinds already or where every kind draws
// through one pipeline.
void kind_set_cover(Renderer& r, const gpu::GpuContext& ctx);

}  // namespace zarn::render
