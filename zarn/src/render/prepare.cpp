#include "zarn/src/render/prepare.h"

#include <array>
#include <cstddef>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/render/fill.h"
#include "zarn/src/render/backdrop_blur.h"
#include "zarn/src/render/cover_clear.h"
#include "zarn/src/render/instance_diff.h"
#include "zarn/src/render/kind_pipelines.h"
#include "zarn/src/render/kind_set.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/outlines.h"
#include "zarn/src/render/upload.h"
#include "zarn/src/render/variant.h"
#include "zarn/src/text/atlas_fill.h"
#include "zarn/src/text/text_frame.h"

namespace zarn::render {

namespace {

// Lost chunks may have carried uploads that never arrived: everything goes up again.
void catch_up_lost_chunks(Renderer& r, const staging::StagingBelt& belt, GlyphAtlas& atlas) {
  const uint64_t lost = belt.lost_chunks->load();
  if (lost == r.lost_chunks_seen) return;
  r.lost_chunks_seen = lost;
  r.instance_shadow.clear();
  r.batches_valid = false;
  r.written_viewport.reset();
  r.written_flag = 2;
  atlas_reset_shelves(atlas);
}

void upload_page_rows(const staging::StagingBelt& belt, GlyphAtlas& atlas, uint64_t page, const gpu::Texture& texture) {
  AtlasPage& p = atlas_page(atlas, page);
  if (!p.dirty_rows) return;
  const RowRange rows = *p.dirty_rows;
  p.dirty_rows.reset();
  // Glyphs the GPU filled on these rows are about to be overwritten by the CPU copy.
  requeue_uploaded_fills(atlas, page, rows.from, rows.to);
  if (rows.from >= rows.to) return;
  if (rows.to > kAtlasPageSide || p.pixels.size() < size_t{rows.to} * kAtlasPageSide)
    fatal("glyph atlas rows to upload lie beyond the page");
  staging::staging_write_texture(belt, staging_texture(texture), rows.from,
                                 p.pixels.data() + size_t{rows.from} * kAtlasPageSide,
                                 uint64_t{rows.to - rows.from} * kAtlasPageSide);
}

PageTexture page_texture_new(const Renderer& r, const gpu::GpuContext& ctx) {
  PageTexture p;
  p.texture = glyph_page_texture(r, ctx);
  const gpu::TextureView outlines = renderer_outlines_view(r);
  p.bind_group = build_uber_bind_group(ctx, r.bind_group_layout, r.globals, r.projection_offset, outlines, p.texture,
                                       p.texture, nullptr);
  return p;
}

// The first outline record brings the outline variant; once built it is the renderer's.
void ensure_outline_variant(Renderer& r, const gpu::GpuContext& ctx, GlyphAtlas& atlas) {
  if (atlas.outlines.used < 2 || r.text_mode != TextMode::Classic) return;
  if (auto set = build_outline_variant(r, ctx, r.format)) take_outline_variant(r, ctx, std::move(*set), &atlas);
}

// Rows the first page's texture needs for the rows about to go up: its height, or a doubling
// that reaches them.
uint32_t first_page_rows_for(uint32_t have, uint32_t needed) {
  uint32_t rows = std::max<uint32_t>(have, 1);
  while (rows < needed && rows < kGlyphAtlasSize) rows *= 2;
  return std::min(rows, kGlyphAtlasSize);
}

// A first page whose shelves have passed its texture's rows moves to a taller texture, with
// every row of the CPU copy going up again; every group that binds it is made again.
void fit_first_page(Renderer& r, const gpu::GpuContext& ctx, GlyphAtlas& atlas) {
  AtlasPage& p = atlas.page0;
  if (!p.dirty_rows || !r.glyph_atlas) return;
  const uint32_t have = gpu::texture_descriptor(r.glyph_atlas).height;
  if (p.dirty_rows->to <= have) return;
  r.glyph_atlas = glyph_page_texture(r, ctx, first_page_rows_for(have, p.dirty_rows->to));
  const uint32_t held = uint32_t(std::min<size_t>(p.pixels.size() / kAtlasPageSide, kAtlasPageSide));
  p.dirty_rows = RowRange{0, std::max(held, p.dirty_rows->to)};
  refresh_renderer_bindings(r, ctx);
  r.binding_generation += 1;
}

void upload_glyph_pages(Renderer& r, const gpu::GpuContext& ctx, const staging::StagingBelt& belt, GlyphAtlas& atlas) {
  fit_first_page(r, ctx, atlas);
  upload_page_rows(belt, atlas, 0, r.glyph_atlas);
  if (r.page_textures.size() > atlas.extra.size()) r.page_textures.resize(atlas.extra.size());
  bool added = false;
  for (uint64_t page = 1; page <= atlas.extra.size(); ++page) {
    if (r.page_textures.size() < page) {
      r.page_textures.push_back(page_texture_new(r, ctx));
      added = true;
    }
    upload_page_rows(belt, atlas, page, r.page_textures[page - 1].texture);
  }
  if (added) r.binding_generation += 1;
}

void upload_instances(Renderer& r, const gpu::GpuContext& ctx, const staging::StagingBelt& belt,
                      std::span<const Instance> records) {
  if (records.size() > r.instance_capacity) {
    // A new buffer holds nothing: every record goes up.
    grow_instance_buffer(r, ctx, records.size());
    r.instance_shadow.clear();
    r.batches_valid = false;
  }
  const InstanceDiff diff = diff_instances(r.instance_shadow, records);
  for (const InstanceRun& run : diff.runs)
    staging::staging_write_buffer(belt, r.instances, uint64_t{run.start} * sizeof(Instance), records.data() + run.start,
                                  uint64_t{run.end - run.start} * sizeof(Instance));
  if (diff.layout_changed) r.batches_valid = false;
  r.instance_count = static_cast<uint32_t>(records.size());
}

void write_globals(Renderer& r, const staging::StagingBelt& belt, uint32_t width, uint32_t height) {
  const std::array<uint32_t, 2> viewport = {width, height};
  if (r.written_viewport != viewport) {
    const float v[2] = {static_cast<float>(width), static_cast<float>(height)};
    staging::staging_write_buffer(belt, r.globals, 0, v, sizeof v);
    r.written_viewport = viewport;
  }
  const uint8_t flag = r.linear_blend ? 1 : 0;
  if (r.written_flag != flag) {
    const float flags[4] = {r.linear_blend ? 1.0f : 0.0f, 0, 0, 0};
    staging::staging_write_buffer(belt, r.globals, offsetof(Globals, flags), flags, sizeof flags);
    r.written_flag = flag;
  }
}

void plan_batches(Renderer& r, std::span<const Instance> records) {
  if (r.batches_valid) {
    refresh_effect_slots(r.effect_slots, records);
    return;
  }
  BatchPlan plan = plan_draw_batches(records);
  r.draw_batches = std::move(plan.batches);
  r.kind_runs = std::move(plan.kind_runs);
  r.effect_slots = std::move(plan.slots);
  r.has_composites = plan.has_composites;
  r.batches_valid = true;
}

// Effects that read the backdrop need a copy of it at the target's size in every format drawn.
void ensure_effect_backdrops(Renderer& r, const gpu::GpuContext& ctx, uint32_t width, uint32_t height) {
  bool wanted = false;
  for (const EffectSlot& s : r.effect_slots)
    wanted = wanted || s.record.params.x != 0.0f || instance_kind(s.record) == InstanceKind::BackdropBlurRegion;
  if (!wanted) return;
  ensure_effect_backdrop(r, ctx, r.format, width, height);
  std::vector<gpu::TextureFormat> formats;
  for (const auto& [f, p] : r.pipeline_cache) formats.push_back(f);
  for (gpu::TextureFormat f : formats) ensure_effect_backdrop(r, ctx, f, width, height);
}

}  // namespace

staging::StagingBelt& renderer_belt(Renderer& r, const gpu::GpuContext& ctx) {
  if (!r.belt) r.belt = staging_belt_for(ctx);
  return *r.belt;
}

void renderer_prepare(Renderer& r, const gpu::GpuContext& ctx, GlyphState& glyphs, std::span<const Instance> instances,
                      uint32_t width, uint32_t height) {
  renderer_start_held(r, ctx);
  // Subpixel text draws through a pipeline of its own, not the one on its way.
  if (glyphs.mode != 8) kind_pipelines_start_ahead(r, ctx.device, instances);
  renderer_settle(r);
  const staging::StagingBelt& belt = renderer_belt(r, ctx);
  catch_up_lost_chunks(r, belt, glyphs.atlas);
  ensure_outline_variant(r, ctx, glyphs.atlas);
  glyphs.text_mode_code = static_cast<uint8_t>(r.text_mode);
  publish_text_mode_code(glyphs.text_mode_code);
  publish_dual_source_state(dual_source_blend_state());
  // Subpixel text is what mode 8 draws.
  const bool subpixel_text = glyphs.mode == 8;
  if (subpixel_text && r.subpixel_state == 0) build_subpixel_variant(r, ctx);
  r.subpixel_in_use = subpixel_text && r.subpixel_state == 1;
  upload_glyph_pages(r, ctx, belt, glyphs.atlas);
  upload_outline_store(r, ctx, belt, glyphs.atlas.outlines);
  queue_atlas_fills(r, ctx, belt, glyphs.atlas);
  upload_instances(r, ctx, belt, instances);
  write_globals(r, belt, width, height);
  plan_batches(r, instances);
  r.cover = cover_fill(instances, width, height);
  prepare_layer_scopes(r, ctx, instances, width, height);
  // On a CPU device the kinds drawn get their pipelines made on workers while the frame is
  // encoded; a layer's kinds draw into its own format.
  if (r.split_kinds) {
    const uint32_t kinds = kinds_in_runs(r);
    kind_pipelines_prefetch(r, r.subpixel_in_use ? r.subpixel_pipeline : r.pipeline, kinds);
    if (r.has_composites) {
      kind_pipelines_prefetch(r, r.pipeline, kind_bit(InstanceKind::LayerBegin) | r.layers.composite_kinds);
      for (const auto& [format, pipeline] : r.pipeline_cache) kind_pipelines_prefetch(r, pipeline, kinds);
    }
  }
  // No layer target is kept yet, so none is resident.
  glyphs.atlas.resident_layers.clear();
  ensure_effect_backdrops(r, ctx, width, height);
  prepare_backdrop_blur(r, ctx, width, height);
}

void renderer_flush_pending(Renderer& r) {
  bool fill = false;
  {
    std::lock_guard guard(r.pending_fill->lock);
    fill = r.pending_fill->ranges.has_value();
  }
  if (fill) {
    run_atlas_fill(r);
  } else if (r.belt) {
    staging::staging_flush(*r.belt);
  }
}

const gpu::BindGroup& batch_bind_group(const Renderer& r, const DrawBatch& batch) {
  if (batch.selector == BatchSelector::ImageLayer) {
    if (batch.index < r.image_layers.size() && r.image_layers[batch.index].texture)
      return r.image_layers[batch.index].bind_group;
  } else if (batch.index < r.page_textures.size()) {
    return r.page_textures[batch.index].bind_group;
  }
  return r.bind_group;
}

}  // namespace zarn::render
