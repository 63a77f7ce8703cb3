/*
 * Walks atlas pages and GPU layers in step, by index. A layer whose size still fits gets only its
 * page's dirty rows; one that is missing or of another size is made again and filled whole.
 * Whenever a layer is made or dropped, or their number changes, the binding generation goes up
 * once, after the loop.
 */
#include "zarn/src/render/image_upload.h"

#include "zarn-base/src/log.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/upload.h"

namespace zarn::render {

namespace {

constexpr uint32_t kImageTexelBytes = 4;

ImageLayerTexture layer_texture_new(const Renderer& r, const gpu::GpuContext& ctx, uint32_t width, uint32_t height) {
  ImageLayerTexture t;
  t.texture = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"image atlas", width, height, 1, 1, 1,
                                                                    gpu::TextureFormat::Rgba8UnormSrgb,
                                                                    gpu::kTextureCopyDst | gpu::kTextureBinding});
  // The layout has the outlines entry once glyphs draw from outlines: the group must fill it.
  t.bind_group = build_uber_bind_group(ctx, r.bind_group_layout, r.globals, r.projection_offset,
                                       renderer_outlines_view(r), r.glyph_atlas, t.texture, nullptr);
  t.width = width;
  t.height = height;
  return t;
}

}  // namespace

void upload_image_atlas(Renderer& r, const gpu::GpuContext& ctx, ImageAtlas& atlas) {
  // Going on with an empty atlas but layers left lets the resize below drop them.
  if (atlas.pages.empty() && r.image_layers.empty()) return;
  const staging::StagingBelt& belt = renderer_belt(r, ctx);
  const uint64_t lost = belt.lost_chunks->load();
  // Rows that were in a lost chunk may not have reached their texture though their dirty marks are
  // gone, so the pages are marked again.
  if (lost != r.image_lost_chunks_seen) {
    r.image_lost_chunks_seen = lost;
    image_atlas_mark_all_dirty(atlas);
  }
  bool changed = r.image_layers.size() != atlas.pages.size();
  r.image_layers.resize(atlas.pages.size());
  for (size_t i = 0; i < atlas.pages.size(); ++i) {
    ImageAtlasPage& page = atlas.pages[i];
    ImageLayerTexture& layer = r.image_layers[i];
    // A page without pixels keeps its slot, so that later pages keep their index.
    if (page.pixels.empty()) {
      if (layer.texture) {
        layer = ImageLayerTexture{};
        changed = true;
      }
      continue;
    }
    // The texture holds the rows the page's pixels hold; loads below them read zero, as the
    // page's unwritten rows would.
    const uint32_t rows = atlas_page_rows(page);
    uint32_t from = 0, to = 0;
    if (layer.texture && layer.width == page.width && layer.height == rows) {
      const auto rows = atlas_page_take_dirty(page);
      if (!rows) continue;
      from = rows->first;
      to = rows->second;
    } else {
      // A new texture holds nothing: the whole page goes up.
      layer = layer_texture_new(r, ctx, page.width, rows);
      // Cleared by hand, as this path does not take the dirty rows; left set, they would be
      // uploaded again next time.
      page.dirty = false;
      from = 0;
      to = rows;
      changed = true;
    }
    if (from >= to) continue;
    const size_t row_bytes = size_t{page.width} * kImageTexelBytes;
    if (to > rows || page.pixels.size() < to * row_bytes) fatal("image atlas rows to upload lie beyond the page");
    // With a page 100 texels wide, rows [5, 8) start at byte 2000 and take 1200 bytes.
    staging::staging_write_texture(belt, staging_texture(layer.texture), from, page.pixels.data() + from * row_bytes,
                                   (to - from) * row_bytes);
  }
  if (changed) r.binding_generation += 1;
}

}  // namespace zarn::render
