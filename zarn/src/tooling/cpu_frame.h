#pragma once
// A runtime's last painted frame rasterized on the CPU into RGBA rows (top first, straight
// alpha).
#include <cstdint>

#include "zarn-base/src/result.h"
#include "zarn/src/render/cpu_boot/painter.h"
#include "zarn/src/render/cpu_frame_inputs.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/tooling/pixels.h"

namespace zarn {

// Every tile is painted afresh. Fails with the reason for a stream the CPU cannot paint.
Result<FrameBytes> runtime_frame_cpu(const Runtime& rt, const TextState& text, Vec4 clear, uint32_t width,
                                     uint32_t height, cpu_boot::CpuPainter& painter);

}  // namespace zarn
