#pragma once
// The uber shader's variants: the outline variant ("windfoil"), which covers glyphs from their
// outline records and fills atlas boxes on the GPU, and on top of it the subpixel variant,
// which blends each colour channel by its own coverage. Both are built lazily inside GPU error
// scopes; a refusal is said once on standard error and the renderer goes on without it.
#include <optional>
#include <span>

#include "zarn/src/gpu/context.h"
#include "zarn/src/render/renderer.h"
#include "zarn/src/text/atlas.h"

namespace zarn::render {

struct OutlineUberSet {
  gpu::BindGroupLayout layout;  // the four classic entries and the outlines texture
  gpu::PipelineLayout pipeline_layout;
  gpu::ShaderModule module;
  gpu::RenderPipeline pipeline;  // "uber" for the requested format
};

// Settles the renderer's text mode the first time: Windfoil with its fill resources and the new
// set, or Unavailable. Nothing once settled.
std::optional<OutlineUberSet> build_outline_variant(Renderer& r, const gpu::GpuContext& ctx,
                                                    gpu::TextureFormat format);

// Makes a freshly built set the renderer's own: every pipeline rebuilt from it, the glyph page
// textures made anew so that the fill can render into them, every bind group refreshed, and
// (with an atlas) every used row of every page and the outline store marked for upload.
void take_outline_variant(Renderer& r, const gpu::GpuContext& ctx, OutlineUberSet set, GlyphAtlas* atlas);

// Tried once per format while the renderer is Windfoil and subpixel text is asked for.
void build_subpixel_variant(Renderer& r, const gpu::GpuContext& ctx);

// Rebuilds every group-0 bind group after a texture they name was replaced.
void refresh_renderer_bindings(Renderer& r, const gpu::GpuContext& ctx);

// How window creation names the text mode under the trace key "uber".
const char* uber_trace_name(const Renderer& r);

// The uber pipeline's vertex stage, which the main pipeline and every variant share.
std::span<const uint32_t> uber_vertex_code();

// A "glyph atlas" page texture of `rows` rows; the GPU fill renders into those of a Windfoil
// renderer, which are always whole pages.
gpu::Texture glyph_page_texture(const Renderer& r, const gpu::GpuContext& ctx, uint32_t rows = kGlyphAtlasSize);

}  // namespace zarn::render
