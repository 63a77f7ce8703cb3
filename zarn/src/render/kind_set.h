#pragma once
// The kinds of the uber shader as sets, a bit each: what a CPU device, which runs every branch
// of the shader for every pixel, makes a pipeline of its own for (kind_pipelines.h).
#include <cstdint>

#include "zarn/src/instance/instance.h"

namespace zarn::render {

// The fragment constant that names the kinds a pipeline draws, a bit each (uber.frag's KINDS).
inline constexpr uint32_t kKindsConstant = 0;
// Kinds 0 to 11 have a branch of their own; 9 draws nothing.
inline constexpr uint32_t kKindsWithPipelines = 0xfffu & ~(uint32_t{1} << 9);

constexpr uint32_t kind_bit(InstanceKind kind) { return uint32_t{1} << uint8_t(kind); }

// The kinds whose pipelines a window starts making before its first frame is known: boxes,
// text, pictures and the layer composite, which nearly every window draws, and the shadow its
// first pop-up brings.
inline constexpr uint32_t kFirstKindSet = kind_bit(InstanceKind::Box) | kind_bit(InstanceKind::Shadow) |
                                          kind_bit(InstanceKind::Glyph) | kind_bit(InstanceKind::Image) |
                                          kind_bit(InstanceKind::LayerBegin);
// The same in the layers' format, where a first frame's fading group holds boxes, text and
// groups within it: the rest of the first set follows once that frame is out, so that on a
// machine of few cores they don't hold back the pipelines it waits for.
inline constexpr uint32_t kFirstLayerKindSet =
    kind_bit(InstanceKind::Box) | kind_bit(InstanceKind::Glyph) | kind_bit(InstanceKind::LayerBegin);

}  // namespace zarn::render
