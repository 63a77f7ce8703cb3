/*
 * Keeps the glyph outline texture in step with the store on the CPU. Each upload either writes the
 * changed rows or, when the store has outgrown the texture, makes a taller one and writes all rows
 * again.
 */
#include "zarn/src/render/outlines.h"

#include <algorithm>

#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/upload.h"
#include "zarn/src/render/variant.h"

namespace zarn::render {

namespace {

// Rows [from, to), a chunk's contiguous run at a time.
void write_rows(const staging::StagingBelt& belt, const gpu::Texture& texture, const OutlineStore& store,
                uint32_t from, uint32_t to) {
  constexpr uint32_t kChunkRows = uint32_t(kOutlineChunkTexels / kOutlineRowTexels);
  for (uint32_t row = from; row < to;) {
    // Stops at the next chunk boundary, since only rows of one chunk lie side by side in memory.
    // With 8 rows to a chunk, [5, 20) would go out as 5 to 8, 8 to 16 and 16 to 20.
    const uint32_t end = std::min(to, (row / kChunkRows + 1) * kChunkRows);
    const std::span<const Texel> first = outline_store_row(store, row);
    staging::staging_write_texture(belt, staging_texture(texture), row, first.data(),
                                   uint64_t(end - row) * kOutlineRowTexels * sizeof(Texel));
    row = end;
  }
}

}  // namespace

// 5 rows give 8, and 0 rows still give 1.
uint32_t outline_texture_rows(uint32_t rows) {
  uint32_t h = 1;
  while (h < rows) h <<= 1;
  return h;
}

void upload_outline_store(Renderer& r, const gpu::GpuContext& ctx, const staging::StagingBelt& belt,
                          OutlineStore& store) {
  if (r.text_mode != TextMode::Windfoil) return;
  WindfoilState& w = *r.windfoil;
  const uint32_t rows = uint32_t(store.length / kOutlineRowTexels);
  if (gpu::texture_descriptor(w.outlines).height < rows) {
    w.outlines = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"glyph outlines", uint32_t(kOutlineRowTexels),
                                                                        outline_texture_rows(rows), 1, 1, 1,
                                                                        gpu::TextureFormat::Rgba32Uint,
                                                                        gpu::kTextureCopyDst | gpu::kTextureBinding});
    w.outlines_view = gpu::create_view(w.outlines);
    // Bind groups made earlier still name the old view.
    refresh_renderer_bindings(r, ctx);
    // The full write below covers any pending rows.
    store.dirty_rows.reset();
    write_rows(belt, w.outlines, store, 0, rows);
    return;
  }
  if (!store.dirty_rows) return;
  const RowRange dirty = *store.dirty_rows;
  store.dirty_rows.reset();
  // A dirty range may reach past the rows the store now has, so it is cut to them.
  write_rows(belt, w.outlines, store, dirty.from, std::min(dirty.to, rows));
}

}  // namespace zarn::render
