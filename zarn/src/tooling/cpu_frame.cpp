/*
 * Paints a runtime's last frame once with the CPU painter. The frame inputs are gathered, the
 * painter is told to forget what it painted before, and the stream is painted into a tightly
 * packed buffer. A stream that needs the GPU becomes an error.
 */
#include "zarn/src/tooling/cpu_frame.h"

#include <string>
#include <utility>

namespace zarn {

Result<FrameBytes> runtime_frame_cpu(const Runtime& rt, const TextState& text, Vec4 clear, uint32_t width,
                                     uint32_t height, cpu_boot::CpuPainter& painter) {
  CpuFrameInputs in;
  cpu_frame_inputs(in, rt, text, clear, width, height, true);
  // A single picture painted afresh: no rows count as rewritten.
  for (cpu_boot::CpuImage& im : in.images) im.changed = 0;
  in.frame.settings.text_mode = 255;
  FrameBytes bgra(size_t{width} * height * 4);
  cpu_boot::forget_painted_frame(painter);
  const cpu_boot::PaintOutcome out =
      cpu_boot::cpu_paint_frame(painter, in.frame, {bgra.data(), bgra.size(), size_t{width} * 4, width, height});
  if (const cpu_boot::NeedsGpu* why = std::get_if<cpu_boot::NeedsGpu>(&out))
    return error("the CPU painter cannot paint this frame: " + std::string(cpu_boot::needs_gpu_name(*why)));
  // Swaps bytes 0 and 2 of each pixel, turning BGRA into RGBA; green and alpha stay in place.
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  return bgra;
}

}  // namespace zarn
