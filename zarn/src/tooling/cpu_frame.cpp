#include "zarn/src/tooling/cpu_frame.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/image/atlas.h"
#include "zarn/src/runtime/paint/paint_build.h"

namespace zarn {

void cpu_frame_inputs(CpuFrameInputs& out, const Runtime& rt, const TextState& text, Vec4 clear, uint32_t width,
                      uint32_t height, bool live_effects_from_stream) {
  static const std::vector<Instance> none;
  const GlyphAtlas& atlas = text.glyphs.atlas;
  out.pages.clear();
  for (size_t i = 0; i < atlas_page_count(atlas); ++i) out.pages.emplace_back(atlas_page(atlas, i).pixels);
  out.images.clear();
  if (rt.painting.images) {
    for (const ImageAtlasPage& p : rt.painting.images->pages)
      out.images.push_back({p.pixels, p.width, p.dirty ? 1u : 0u, p.dirty_top, p.dirty_bottom});
  }
  out.outlines = outline_store_snapshot(atlas.outlines);
  cpu_boot::CpuFrame& frame = out.frame;
  frame = {};
  frame.atlas_pages = out.pages;
  frame.images = out.images;
  frame.instances = rt.painting.paint ? rt.painting.paint->stream.instances : none;
  frame.outlines = &out.outlines;
  frame.width = width;
  frame.height = height;
  frame.clear_colour = clear;
  frame.atlas_generation = atlas.generation;
  frame.settings.linear_blend = rt.painting.linear_blend;
  frame.settings.atlas_mode = text.glyphs.mode == 8 ? 1 : 0;
  frame.settings.text_mode = text.glyphs.requested_mode;
  if (rt.painting.paint) {
    const InstanceStream& s = rt.painting.paint->stream;
    frame.settings.native_surfaces = !s.videos.empty();
    if (live_effects_from_stream) {
      frame.settings.live_effects = std::any_of(s.instances.begin(), s.instances.end(), [](const Instance& i) {
        return instance_kind(i) == InstanceKind::EffectSlot;
      });
    }
  }
}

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
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  return bgra;
}

}  // namespace zarn
