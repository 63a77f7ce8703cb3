// Drawing layer scopes: their targets before the frame pass, and every range of the stream
// through one chain that composites or inlines the scopes in it.
#include <algorithm>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/backdrop_blur.h"
#include "zarn/src/render/kind_pipelines.h"
#include "zarn/src/render/layer_blur.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/surfaces.h"

namespace zarn::render {

namespace {

// Sums source and destination in colour and alpha: 0.75 over 0.5 gives 1.25, which the float layer
// format can hold.
constexpr gpu::BlendState kBlendPlusLighter{{gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOperation::Add},
                                            {gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOperation::Add}};

// Stops the program when the pipeline is absent, so the plus-lighter set must be ready before a
// range inside an additive scope is drawn.
const gpu::RenderPipeline& plus_lighter(const Renderer& r) {
  if (!r.layers.plus_lighter) fatal("prepared dissolve");
  return r.layers.plus_lighter;
}

// t.scope means something only when t.inside is set, so the order of this test matters; a window
// range is never additive.
bool inside_additive(const Renderer& r, const RangeTarget& t) {
  return t.inside && r.layers.scopes[t.scope].additive;
}

// An image layer without a texture has an empty entry in its list, and an index may lie past the
// end; both fall back to the default group.
const gpu::BindGroup& target_group(const LayerTarget& t, const DrawBatch& b) {
  const std::vector<gpu::BindGroup>& list = b.selector == BatchSelector::ImageLayer ? t.image_groups : t.page_groups;
  if (b.index < list.size() && list[b.index]) return list[b.index];
  return t.draw_group;
}

// The pass cannot be asked for its scissor, so the copy in t is what draw_range_layers restores
// after a clipped scope.
void set_scissor(gpu::RenderPass& pass, RangeTarget& t, const uint32_t s[4]) {
  std::copy(s, s + 4, t.scissor);
  gpu::pass_set_scissor(pass, s[0], s[1], s[2], s[3]);
}

}  // namespace

// Shares the layout, shader module and instance format of the renderer, so the same bind groups
// and records work with it. The target format is fixed to kLayerFormat, which suits it to drawing
// inside layer targets only.
gpu::RenderPipeline create_plus_lighter_pipeline(Renderer& r, const gpu::GpuContext& ctx) {
  gpu::RenderPipelineDescriptor d;
  d.label = "plus lighter";
  d.layout = r.pipeline_layout;
  d.vertex.module = r.shader;
  d.vertex.entry_point = r.vertex_entry;
  d.vertex.buffers.push_back(
      gpu::VertexBufferLayout{sizeof(Instance), gpu::VertexStepMode::Instance, instance_attributes()});
  d.topology = gpu::PrimitiveTopology::TriangleStrip;
  gpu::FragmentState f;
  f.module = r.shader;
  f.entry_point = "fs";
  f.targets.push_back(gpu::ColorTargetState{kLayerFormat, kBlendPlusLighter, gpu::kWriteAll});
  d.fragment = std::move(f);
  ++r.pipelines_created;
  return gpu::create_render_pipeline(ctx.device, d);
}

// Rebuilds the groups used for drawing into a target. They are per target because each binds that
// target's own projection.
void refresh_layer_bindings(Renderer& r, const gpu::GpuContext& ctx) {
  const gpu::TextureView outlines = renderer_outlines_view(r);
  auto group = [&](const LayerTarget& t, const gpu::Texture& atlas, const gpu::Texture& images) {
    return build_uber_bind_group(ctx, r.bind_group_layout, r.globals, r.projection_offset, outlines, atlas, images,
                                 t.projection);
  };
  for (std::optional<LayerTarget>& slot : r.layers.slots) {
    // Groups made for the current binding generation are still good, so a frame in which no
    // binding changed does no work here.
    if (!slot || slot->draw_binding == r.binding_generation) continue;
    LayerTarget& t = *slot;
    t.draw_group = group(t, r.glyph_atlas, r.image_atlas);
    // Sized to match r.image_layers so that a batch's index finds its group directly; entries
    // without a texture stay empty.
    t.image_groups.assign(r.image_layers.size(), gpu::BindGroup{});
    for (size_t i = 0; i < r.image_layers.size(); ++i)
      if (r.image_layers[i].texture) t.image_groups[i] = group(t, r.glyph_atlas, r.image_layers[i].texture);
    t.page_groups.clear();
    for (const PageTexture& p : r.page_textures) t.page_groups.push_back(group(t, p.texture, p.texture));
    t.draw_binding = r.binding_generation;
  }
}

// Walks the scopes from last to first. They are sorted by start, so an inner scope comes after the
// one around it and its target is finished before the outer one composites it: with scope 0 at
// records 2 to 20 and scope 1 at 5 to 9, scope 1 renders first.
void render_layer_scopes(Renderer& r, gpu::CommandEncoder& encoder) {
  LayerState& s = r.layers;
  if (s.plans.empty()) return;
  renderer_flush_pending(r);
  for (uint32_t i = uint32_t(s.plans.size()); i-- > 0;) {
    const ScopePlan& plan = s.plans[i];
    if (plan.mode != PlanMode::Render || !s.slots[i]) continue;
    LayerTarget& t = *s.slots[i];
    gpu::RenderPassDescriptor d;
    d.label = "isolated group";
    d.color_attachments.push_back({t.view, gpu::LoadClear{{0, 0, 0, 0}}, true});
    gpu::RenderPass pass = gpu::begin_render_pass(encoder, d);
    const uint32_t w = uint32_t(plan.size[0]), h = uint32_t(plan.size[1]);
    gpu::pass_set_viewport(pass, 0, 0, float(w), float(h));
    RangeTarget inside;
    inside.format = kLayerFormat;
    inside.inside = true;
    inside.scope = i;
    inside.origin[0] = plan.origin[0];
    inside.origin[1] = plan.origin[1];
    inside.size[0] = w;
    inside.size[1] = h;
    const uint32_t whole[4] = {0, 0, w, h};
    // Also fills the scissor stored in the range target, which a clipped inline scope saves and
    // puts back.
    set_scissor(pass, inside, whole);
    // Starting one past the begin record keeps the scope from finding itself again and recursing
    // without end; the end record is left out because the range is half open.
    draw_range_layers(r, pass, inside, s.scopes[i].start + 1, s.scopes[i].end);
    gpu::pass_end(pass);
    // The blur opens passes of its own, so the group's pass has to be closed first. Without blur
    // resources the layer simply stays sharp.
    if (t.blur && s.scopes[i].blur > 0) run_layer_blur(r, encoder, t);
  }
}

// The instanced draws of a range without scopes, one per batch.
void draw_range_batches(Renderer& r, gpu::RenderPass& pass, const RangeTarget& t, uint32_t start, uint32_t end) {
  // Sets its pipeline, vertex buffer and bind groups anew on each call with a non-empty range, so
  // it does not matter what a composite drawn before it left bound.
  if (start >= end) return;
  const LayerTarget* target = t.inside ? &*r.layers.slots[t.scope] : nullptr;
  gpu::RenderPipeline base;
  bool plain = false;  // drawn through the format's uber pipeline
  if (inside_additive(r, t)) {
    base = plus_lighter(r);
  } else {
    // Subpixel text blends by channel in the window's own format.
    const bool subpixel = !t.inside && r.subpixel_in_use && t.format == r.format && r.subpixel_pipeline;
    base = subpixel ? r.subpixel_pipeline : uber_pipeline_for(r, t.format);
    plain = !subpixel;
  }
  if (!r.split_kinds) gpu::pass_set_pipeline(pass, base);
  gpu::pass_set_vertex_buffer(pass, 0, r.instances);
  const auto& batches = r.draw_batches;
  const auto& runs = r.kind_runs;
  // Finds the first batch that ends after start. With batches 0 to 10 and 10 to 25 and start 10,
  // that is the second, as ends are exclusive.
  auto it = std::upper_bound(batches.begin(), batches.end(), start,
                             [](uint32_t at, const DrawBatch& b) { return at < b.end; });
  auto run = std::upper_bound(runs.begin(), runs.end(), start, [](uint32_t at, const KindRun& k) { return at < k.end; });
  // No kind equals -1, so the first run drawn always sets its pipeline. The value lives across
  // batches, since changing the bind group leaves the pipeline in place.
  int set_kind = -1;
  for (; it != batches.end() && it->start < end; ++it) {
    // The first and last batch may reach outside the range, so both ends are cut to it.
    const uint32_t a = std::max(start, it->start), b = std::min(end, it->end);
    gpu::pass_set_bind_group(pass, 0, target ? target_group(*target, *it) : batch_bind_group(r, *it));
    if (!r.split_kinds) {
      // The first instance is the record's place in the stream, so the vertex buffer can stay
      // bound at offset 0.
      gpu::pass_draw(pass, 4, b - a, 0, a);
      continue;
    }
    // The same records in the same order, cut where the kind changes.
    for (uint32_t at = a; at < b;) {
      while (run != runs.end() && run->end <= at) ++run;
      // A gap between runs would leave records without a known kind, and they would be lost
      // silently.
      if (run == runs.end() || run->start > at) fatal("the kind runs do not cover the stream");
      // For records 5 to 20 with runs 0 to 8 and 8 to 20, this draws 5 to 8 and then 8 to 20.
      const uint32_t to = std::min(b, run->end);
      // A run of records that draw nothing is left out.
      if (run->kind == uint8_t(InstanceKind::LayerEnd)) {
        at = to;
        continue;
      }
      if (set_kind != run->kind) {
        gpu::pass_set_pipeline(pass, kind_pipeline(r, base, run->kind));
        set_kind = run->kind;
        if (plain) note_kind_drawn(r, t.format, run->kind);
      }
      gpu::pass_draw(pass, 4, to - at, 0, at);
      at = to;
    }
  }
}

// Splits a range at the surfaces drawn in it: one placed at `end` only when `end` is a
// boundary (a scope's begin or end record, or the stream's end).
void draw_range_surfaces(Renderer& r, gpu::RenderPass& pass, RangeTarget& t, uint32_t start, uint32_t end,
                         bool boundary) {
  SurfaceRenderer* sr = r.surfaces.get();
  if (!sr || sr->prepared.empty()) {
    draw_range_backdrops(r, pass, t, start, end);
    return;
  }
  uint32_t cursor = start;
  for (uint32_t slot = 0; slot < sr->prepared.size(); ++slot) {
    const uint32_t at = sr->prepared[slot].instance_index;
    // Boundary records never start a following range, so a surface placed on one must be drawn
    // now. At any other end the next range starts at that index and draws it, and drawing it here
    // as well would show it twice. The slots have to be in stream order, because one that lies
    // behind the cursor is passed over.
    if (at < cursor || at > end || (at == end && !boundary)) continue;
    draw_range_backdrops(r, pass, t, cursor, at);
    surface_renderer_draw(*sr, pass, slot, t.format, inside_additive(r, t));
    cursor = at;
  }
  draw_range_backdrops(r, pass, t, cursor, end);
}

// Alternates between the stretch before a scope and the scope itself, moving the cursor past the
// scope's end record each time. Inline scopes recurse with the same target; scopes with a target
// of their own become one quad.
void draw_range_layers(Renderer& r, gpu::RenderPass& pass, RangeTarget& t, uint32_t start, uint32_t end) {
  const LayerState& s = r.layers;
  uint32_t cursor = start;
  while (cursor < end) {
    // Scopes nested in one already handled start before the cursor, so the search steps over them.
    auto next = std::lower_bound(s.scopes.begin(), s.scopes.end(), cursor,
                                 [](const LayerScope& sc, uint32_t at) { return sc.start < at; });
    if (next == s.scopes.end() || next->start >= end) break;
    const LayerScope& sc = *next;
    const uint32_t i = uint32_t(next - s.scopes.begin());
    if (sc.end >= end) fatal("draw_range must not split a layer scope");
    // Whatever comes before the scope has to be drawn first to keep the stream's painting order.
    draw_range_surfaces(r, pass, t, cursor, sc.start, true);
    const ScopePlan& plan = s.plans[i];
    // A scope with mode None, or one whose slot is empty in these two modes, draws nothing, and
    // its records are still skipped below.
    if ((plan.mode == PlanMode::Render || plan.mode == PlanMode::Cached) && s.slots[i]) {
      const LayerTarget& target = *s.slots[i];
      gpu::pass_set_pipeline(pass, kind_pipeline(r, inside_additive(r, t) ? plus_lighter(r) : composite_pipeline_for(r, t.format),
                                                 target.composite_kind));
      gpu::pass_set_bind_group(pass, 0, target.composite_group);
      gpu::pass_set_vertex_buffer(pass, 0, target.instances);
      // The target's buffer holds its own composite record at index 0, not at the scope's place in
      // the stream.
      gpu::pass_draw(pass, 4, 1, 0, 0);
    } else if (plan.mode == PlanMode::Inline) {
      const Vec4& c = sc.clip;
      const bool bounded = c.x > kUnboundedClip.x || c.y > kUnboundedClip.y || c.z < kUnboundedClip.z ||
                           c.w < kUnboundedClip.w;
      if (!bounded) {
        draw_range_layers(r, pass, t, sc.start + 1, sc.end);
      } else {
        // The clip's pixels relative to the current target, within it.
        auto side = [&](float lo, float hi, float origin, uint32_t size, uint32_t& at, uint32_t& len) {
          // Rounds outwards to whole pixels: a clip from 10.4 to 50.2 with origin 8 and size 100
          // gives 2 and 43, so the scissor starts at 2 and is 41 long. A clip wholly outside the
          // target clamps to length 0.
          const float a = std::clamp(std::floor(lo) - origin, 0.0f, float(size));
          const float b = std::clamp(std::ceil(hi) - origin, 0.0f, float(size));
          at = uint32_t(a);
          len = b > a ? uint32_t(b - a) : 0;
        };
        uint32_t sc_rect[4];
        side(c.x, c.z, t.origin[0], t.size[0], sc_rect[0], sc_rect[2]);
        side(c.y, c.w, t.origin[1], t.size[1], sc_rect[1], sc_rect[3]);
        if (sc_rect[2] > 0 && sc_rect[3] > 0) {
          // The recursion changes t.scissor, and records after this scope need the former
          // rectangle again.
          const uint32_t before[4] = {t.scissor[0], t.scissor[1], t.scissor[2], t.scissor[3]};
          set_scissor(pass, t, sc_rect);
          draw_range_layers(r, pass, t, sc.start + 1, sc.end);
          set_scissor(pass, t, before);
        }
      }
    }
    cursor = sc.end + 1;
  }
  // The end passed in is a scope's end record or the end of the stream, so surfaces placed there
  // belong to this range.
  draw_range_surfaces(r, pass, t, cursor, end, true);
}

}  // namespace zarn::render
