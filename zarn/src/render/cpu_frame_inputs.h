#pragma once
// A runtime's last painted frame as the CPU frame painter takes it: the same stream, glyph
// atlas, pictures and clear colour the GPU draws.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_state.h"

namespace zarn {

// The frame and what its spans point into; filled in place, as the frame points into it.
struct CpuFrameInputs {
  std::vector<std::span<const uint8_t>> pages;
  std::vector<uint64_t> stamps;
  std::vector<cpu_boot::CpuImage> images;
  OutlineSnapshot outlines;
  cpu_boot::CpuFrame frame;
  CpuFrameInputs() = default;
  CpuFrameInputs(const CpuFrameInputs&) = delete;
  CpuFrameInputs& operator=(const CpuFrameInputs&) = delete;
};

// Pictures report the rows rewritten since the renderer's last upload; effect slots count as
// live when `live_effects_from_stream`, else never.
void cpu_frame_inputs(CpuFrameInputs& out, const Runtime& rt, const TextState& text, Vec4 clear, uint32_t width,
                      uint32_t height, bool live_effects_from_stream);

}  // namespace zarn
