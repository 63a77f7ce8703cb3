#pragma once
// The kinds of the uber shader as sets, a bit each: what a CPU device, which runs every branch
// of the shader for every pixel, makes a pipeline of its own for (kind_pipelines.h).
#include <cstdint>

#include "zarn/src/instance/instance.h"

namespace zarn::render {

// The fragment constant that names the kinds a pipeline draws, a bit each (uber.frag's KINDS).
inline constexpr uint32_t kKindsConstant = 0;
// Kind 8's pipeline copies a layer's picture as it stands; one that turns it or stretches it
// over another size draws through this pipeline kind. Its number is the effect slots', which
// no pipeline draws: their records join the run they stand in, so no run has this kind.
inline constexpr uint8_t kMovedCompositeKind = 12;
// The pipeline kinds: 0 to 11 have a branch of their own, 9 draws nothing, and the moved composite.
inline constexpr uint8_t kPipelineKinds = 13;
inline constexpr uint32_t kKindsWithPipelines = 0x1fffu & ~(uint32_t{1} << 9);

constexpr uint32_t kind_bit(InstanceKind kind) { return uint32_t{1} << uint8_t(kind); }

// The pipeline kind that draws a layer's composite record.
inline uint8_t composite_pipeline_kind(const Instance& composite) {
  return composite.border.y != 0 || composite.uv.z > 0 ? kMovedCompositeKind : uint8_t(InstanceKind::LayerBegin);
}

// The kinds whose pipelines a window starts making before its first frame is known, in the
// layers' format (its own adds pictures, below): boxes, text and the layer composite, which
// nearly every first frame draws. Only these, so that on a machine of few cores no other holds
// them back.
inline constexpr uint32_t kFirstFrameKinds =
    kind_bit(InstanceKind::Box) | kind_bit(InstanceKind::Glyph) | kind_bit(InstanceKind::LayerBegin);
// In the window's own format pictures too: a first frame's icons are drawn there, and a pipeline
// started only once the frame is known holds back its submit.
inline constexpr uint32_t kFirstFrameWindowKinds = kFirstFrameKinds | kind_bit(InstanceKind::Image);
// Those and what comes soon after, started once the first frame is out: pictures, and the
// shadow a first pop-up brings.
inline constexpr uint32_t kFirstKindSet =
    kFirstFrameKinds | kind_bit(InstanceKind::Shadow) | kind_bit(InstanceKind::Image);
// The kinds whose fragment stage reads no texture: a draw of one into any target of a format
// compiles the driver's draw-time code that every later draw of it in that format runs.
inline constexpr uint32_t kWarmDrawKinds = kind_bit(InstanceKind::Box) | kind_bit(InstanceKind::Shadow);

}  // namespace zarn::render
