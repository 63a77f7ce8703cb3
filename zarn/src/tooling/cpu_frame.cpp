#include "zarn/src/tooling/cpu_frame.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/image/atlas.h"
#include "zarn/src/runtime/paint/paint_build.h"

namespace zarn {

Result<FrameBytes> runtime_frame_cpu(const Runtime& rt, const TextState& text, Vec4 clear, uint32_t width,
                                     uint32_t height, cpu_boot::CpuPainter& painter) {
  static const std::vector<Instance> none;
  const GlyphAtlas& atlas = text.glyphs.atlas;
  std::vector<std::span<const uint8_t>> pages;
  for (size_t i = 0; i < atlas_page_count(atlas); ++i) pages.emplace_back(atlas_page(atlas, i).pixels);
  std::vector<cpu_boot::CpuImage> images;
  if (rt.painting.images)
    for (const ImageAtlasPage& p : rt.painting.images->pages) images.push_back({p.pixels, p.width, 0, 0, 0});
  const OutlineSnapshot outlines = outline_store_snapshot(atlas.outlines);
  cpu_boot::CpuFrame frame;
  frame.atlas_pages = pages;
  frame.images = images;
  frame.instances = rt.painting.paint ? rt.painting.paint->stream.instances : none;
  frame.outlines = &outlines;
  frame.width = width;
  frame.height = height;
  frame.clear_colour = clear;
  frame.atlas_generation = atlas.generation;
  frame.settings.linear_blend = rt.painting.linear_blend;
  frame.settings.atlas_mode = text.glyphs.mode == 8 ? 1 : 0;
  if (rt.painting.paint) {
    const InstanceStream& s = rt.painting.paint->stream;
    frame.settings.native_surfaces = !s.videos.empty();
    frame.settings.live_effects = std::any_of(s.instances.begin(), s.instances.end(), [](const Instance& i) {
      return instance_kind(i) == InstanceKind::EffectSlot;
    });
  }
  FrameBytes bgra(size_t{width} * height * 4);
  cpu_boot::forget_painted_frame(painter);
  const cpu_boot::PaintOutcome out =
      cpu_boot::cpu_paint_frame(painter, frame, {bgra.data(), bgra.size(), size_t{width} * 4, width, height});
  if (const cpu_boot::NeedsGpu* why = std::get_if<cpu_boot::NeedsGpu>(&out))
    return error("the CPU painter cannot paint this frame: " + std::string(cpu_boot::needs_gpu_name(*why)));
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  return bgra;
}

}  // namespace zarn
