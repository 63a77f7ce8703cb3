/*
 * Fills a caller-owned bundle from a runtime's paint and text state. The lists of atlas pages,
 * stamps and pictures are rebuilt first and the frame is then pointed at them, so the bundle must
 * stay in place and unchanged while the frame is in use. The inputs are only read: a picture's
 * dirty flag is reported, not cleared.
 */
#include "zarn/src/render/cpu_frame_inputs.h"

#include <algorithm>

#include "zarn/src/image/atlas.h"
#include "zarn/src/runtime/paint/paint_build.h"

namespace zarn {

void cpu_frame_inputs(CpuFrameInputs& out, const Runtime& rt, const TextState& text, Vec4 clear, uint32_t width,
                      uint32_t height, bool live_effects_from_stream) {
  // Static, so that a frame without a paint refers to an empty list that outlives the call.
  static const std::vector<Instance> none;
  const GlyphAtlas& atlas = text.glyphs.atlas;
  out.pages.clear();
  out.stamps.clear();
  for (size_t i = 0; i < atlas_page_count(atlas); ++i) {
    out.pages.emplace_back(atlas_page(atlas, i).pixels);
    out.stamps.push_back(atlas_page(atlas, i).content);
  }
  out.images.clear();
  if (rt.painting.images) {
    for (const ImageAtlasPage& p : rt.painting.images->pages)
      out.images.push_back({p.pixels, p.width, p.dirty ? 1u : 0u, p.dirty_top, p.dirty_bottom});
  }
  out.outlines = outline_store_snapshot(atlas.outlines);
  cpu_boot::CpuFrame& frame = out.frame;
  // Resets settings kept from an earlier call; without a paint, the two set from the stream below
  // stay at their defaults.
  frame = {};
  frame.atlas_pages = out.pages;
  frame.atlas_stamps = out.stamps;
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

}  // namespace zarn
