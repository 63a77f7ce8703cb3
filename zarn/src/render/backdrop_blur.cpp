#include "zarn/src/render/backdrop_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/pass_pipeline.h"
#include "zarn/src/render/prepare.h"

namespace zarn::render {

namespace {

const uint32_t kPyramidVert[] =
#include "backdrop_blur.vert.inc"
    ;
const uint32_t kDownFrag[] =
#include "backdrop_down.frag.inc"
    ;
const uint32_t kUpFrag[] =
#include "backdrop_up.frag.inc"
    ;
const uint32_t kCompositeVert[] =
#include "backdrop_composite.vert.inc"
    ;
const uint32_t kCompositeFrag[] =
#include "backdrop_composite.frag.inc"
    ;

// The radius each level count reaches, levels 0 to 6.
constexpr std::array<float, 7> kReach = {1.58f, 4.53f, 9.62f, 19.51f, 39.15f, 78.36f, 156.2f};
constexpr uint32_t kMips = 7;
constexpr uint64_t kRecordBytes = 2048, kSlotBytes = 256;

// One 256-byte slot of the levels buffer, as the shaders read its first 64 bytes.
struct Level {
  float w[4] = {1, 0, 0, 0};
  float region[4] = {0, 0, 0, 0};
  float map[4] = {1, 1, 0, 0};
  float place[4] = {0, 0, 0, 0};
};

uint32_t round64(uint32_t v) { return (v + 63) / 64 * 64; }

gpu::BindGroup level_group(const gpu::GpuContext& ctx, const BackdropState& b, const gpu::TextureView& src,
                           const gpu::TextureView& fine) {
  gpu::BindGroupDescriptor d;
  d.label = "backdrop blur level";
  d.layout = b.level_layout;
  d.entries.push_back({0, src});
  d.entries.push_back({1, fine});
  d.entries.push_back({2, b.sampler});
  d.entries.push_back({3, gpu::BufferBinding{b.levels, 0, 64}});
  return gpu::create_bind_group(ctx.device, d);
}

void ensure_fixed(BackdropState& b, const gpu::GpuContext& ctx) {
  if (b.level_layout) return;
  const gpu::TextureBindingLayout tex{gpu::TextureSampleType::Float, false};
  const gpu::BufferBindingLayout uniform{gpu::BufferBindingType::Uniform, true, 64};
  gpu::BindGroupLayoutDescriptor ld;
  ld.label = "backdrop blur level";
  ld.entries = {{0, gpu::kStageFragment, tex}, {1, gpu::kStageFragment, tex},
                {2, gpu::kStageFragment, gpu::SamplerBindingLayout{true}}, {3, gpu::kStageFragment, uniform}};
  b.level_layout = gpu::create_bind_group_layout(ctx.device, ld);
  gpu::BindGroupLayoutDescriptor rd;
  rd.label = "backdrop blur result";
  rd.entries = {{0, gpu::kStageFragment, tex}, {1, gpu::kStageFragment, gpu::SamplerBindingLayout{true}},
                {2, gpu::kStageFragment, uniform}};
  b.result_layout = gpu::create_bind_group_layout(ctx.device, rd);
  gpu::SamplerDescriptor sd;
  sd.label = "backdrop blur";
  sd.mag = sd.min = gpu::FilterMode::Linear;
  b.sampler = gpu::create_sampler(ctx.device, sd);
  b.stand_in = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"backdrop blur stand-in", 1, 1, 1, 1, 1,
                                                                      gpu::TextureFormat::Rgba16Float,
                                                                      gpu::kTextureBinding});
  b.stand_in_view = gpu::create_view(b.stand_in);
  b.levels = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"backdrop blur levels", kMaxBackdrops * kRecordBytes,
                                                                  gpu::kBufferUniform | gpu::kBufferCopyDst, false});
  gpu::ShaderModuleDescriptor sm;
  sm.label = "backdrop blur";
  sm.entries.push_back({"vs", gpu::kStageVertex, kPyramidVert});
  sm.entries.push_back({"fs_down", gpu::kStageFragment, kDownFrag});
  sm.entries.push_back({"fs_up", gpu::kStageFragment, kUpFrag});
  const gpu::ShaderModule module = gpu::create_shader_module(ctx.device, sm);
  const gpu::PipelineLayout layout =
      gpu::create_pipeline_layout(ctx.device, gpu::PipelineLayoutDescriptor{"backdrop blur", {b.level_layout}});
  b.down_pipeline = create_pass_pipeline(ctx, "backdrop blur", layout, module, "fs_down", gpu::TextureFormat::Rgba16Float);
  b.up_pipeline = create_pass_pipeline(ctx, "backdrop blur", layout, module, "fs_up", gpu::TextureFormat::Rgba16Float);
}

void make_pyramid(BackdropState& b, const gpu::GpuContext& ctx, uint32_t w, uint32_t h) {
  const uint32_t usage = gpu::kTextureBinding | gpu::kTextureRenderAttachment;
  b.down = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"backdrop blur down", w, h, 1, kMips, 1,
                                                                  gpu::TextureFormat::Rgba16Float, usage});
  b.up = gpu::create_texture(ctx.device, gpu::TextureDescriptor{"backdrop blur up", w, h, 1, kMips, 1,
                                                                gpu::TextureFormat::Rgba16Float, usage});
  b.down_views.clear();
  b.up_views.clear();
  for (uint32_t k = 0; k < kMips; ++k) {
    b.down_views.push_back(gpu::create_view(b.down, gpu::TextureViewDescriptor{"", k, 1, 0, 0}));
    b.up_views.push_back(gpu::create_view(b.up, gpu::TextureViewDescriptor{"", k, 1, 0, 0}));
  }
  b.down_groups.assign(kMips, nullptr);
  b.first_up_groups.assign(kMips, nullptr);
  b.up_groups.assign(kMips, nullptr);
  for (uint32_t k = 1; k < kMips; ++k) b.down_groups[k] = level_group(ctx, b, b.down_views[k - 1], b.stand_in_view);
  for (uint32_t n = 0; n + 1 < kMips; ++n) {
    b.first_up_groups[n] = level_group(ctx, b, b.down_views[n + 1], b.down_views[n]);
    b.up_groups[n] = level_group(ctx, b, b.up_views[n + 1], b.down_views[n]);
  }
  gpu::BindGroupDescriptor d;
  d.label = "backdrop blur result";
  d.layout = b.result_layout;
  d.entries.push_back({0, b.up_views[0]});
  d.entries.push_back({1, b.sampler});
  d.entries.push_back({2, gpu::BufferBinding{b.levels, 0, 64}});
  b.result_group = gpu::create_bind_group(ctx.device, d);
  b.copy_groups.clear();
  b.width = w;
  b.height = h;
}

gpu::RenderPipeline composite_pipeline(Renderer& r, const gpu::GpuContext& ctx, gpu::TextureFormat format) {
  gpu::ShaderModuleDescriptor sm;
  sm.label = "backdrop blur composite";
  sm.entries.push_back({"vs", gpu::kStageVertex, kCompositeVert});
  sm.entries.push_back({"fs", gpu::kStageFragment, kCompositeFrag});
  const gpu::ShaderModule module = gpu::create_shader_module(ctx.device, sm);
  gpu::RenderPipelineDescriptor d;
  d.label = "backdrop blur composite";
  d.layout = gpu::create_pipeline_layout(
      ctx.device, gpu::PipelineLayoutDescriptor{"backdrop blur composite", {r.bind_group_layout, r.backdrop.result_layout}});
  d.vertex.module = module;
  d.vertex.entry_point = "vs";
  d.vertex.buffers.push_back(
      gpu::VertexBufferLayout{sizeof(Instance), gpu::VertexStepMode::Instance, instance_attributes()});
  d.topology = gpu::PrimitiveTopology::TriangleStrip;
  gpu::FragmentState f;
  f.module = module;
  f.entry_point = "fs";
  f.targets.push_back(gpu::ColorTargetState{format, gpu::kBlendPremultipliedOver, gpu::kWriteAll});
  d.fragment = std::move(f);
  ++r.pipelines_created;
  return gpu::create_render_pipeline(ctx.device, d);
}

void ensure_composites(Renderer& r, const gpu::GpuContext& ctx) {
  BackdropState& b = r.backdrop;
  if (b.composite_made_for != r.bind_group_layout) {
    b.composite.clear();
    b.composite_made_for = r.bind_group_layout;
  }
  std::vector<gpu::TextureFormat> formats = {r.format};
  for (const auto& [f, p] : r.pipeline_cache) formats.push_back(f);
  for (gpu::TextureFormat f : formats) {
    bool known = false;
    for (const auto& [g, p] : b.composite) known = known || g == f;
    if (!known) b.composite.emplace_back(f, composite_pipeline(r, ctx, f));
  }
}

void ensure_copy_groups(Renderer& r, const gpu::GpuContext& ctx) {
  BackdropState& b = r.backdrop;
  for (const EffectBackdrop& e : r.effect_backdrops) {
    auto it = std::find_if(b.copy_groups.begin(), b.copy_groups.end(),
                           [&](const BackdropState::CopyGroup& c) { return c.format == e.format; });
    if (it != b.copy_groups.end() && it->view == e.view) continue;
    BackdropState::CopyGroup g{e.format, e.view, level_group(ctx, b, e.view, b.stand_in_view)};
    if (it != b.copy_groups.end())
      *it = std::move(g);
    else
      b.copy_groups.push_back(std::move(g));
  }
}

const EffectBackdrop* effect_backdrop_for(const Renderer& r, gpu::TextureFormat format) {
  for (const EffectBackdrop& e : r.effect_backdrops)
    if (e.format == format) return &e;
  return nullptr;
}

const gpu::BindGroup* copy_group_for(const Renderer& r, gpu::TextureFormat format) {
  for (const BackdropState::CopyGroup& c : r.backdrop.copy_groups)
    if (c.format == format) return &c.group;
  return nullptr;
}

const gpu::RenderPipeline* backdrop_composite_for(const Renderer& r, gpu::TextureFormat format) {
  for (const auto& [f, p] : r.backdrop.composite)
    if (f == format) return &p;
  return nullptr;
}

// floor .. ceil of a window rectangle, relative to the target's origin and within it.
std::array<uint32_t, 4> pixels_in_target(const Vec4& box, const RangeTarget& t) {
  auto side = [](float lo, float hi, float origin, uint32_t size) {
    const float a = std::clamp(std::floor(lo) - origin, 0.0f, float(size));
    const float b = std::clamp(std::ceil(hi) - origin, 0.0f, float(size));
    return std::pair<uint32_t, uint32_t>(uint32_t(a), b > a ? uint32_t(b - a) : 0);
  };
  const auto [x, w] = side(box.x, box.z, t.origin[0], t.size[0]);
  const auto [y, h] = side(box.y, box.w, t.origin[1], t.size[1]);
  return {x, y, w, h};
}

void pyramid_pass(gpu::CommandEncoder& encoder, const BackdropState& b, const PlacedBackdrop& p, uint32_t level,
                  bool up, const gpu::BindGroup& group, uint32_t uniform_slot) {
  gpu::RenderPassDescriptor d;
  d.label = "backdrop blur";
  d.color_attachments.push_back({up ? b.up_views[level] : b.down_views[level], gpu::LoadClear{{0, 0, 0, 0}}, true});
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, d);
  const uint32_t lw = std::max(1u, b.width >> level), lh = std::max(1u, b.height >> level);
  const float s = std::ldexp(1.0f, int(level) + 1);
  auto span = [&](float lo, float hi, float origin, uint32_t size, uint32_t& at, uint32_t& len) {
    const float a = std::clamp(std::floor((lo - origin) / s) - 2, 0.0f, float(size - 1));
    const float e = std::min(std::ceil((hi - origin) / s) + 2, float(size));
    at = uint32_t(a);
    len = std::max(1u, e > a ? uint32_t(e - a) : 0u);
    len = std::min(len, size - at);
  };
  uint32_t x, w, y, h;
  span(p.region.x, p.region.z, p.origin[0], lw, x, w);
  span(p.region.y, p.region.w, p.origin[1], lh, y, h);
  gpu::pass_set_scissor(pass, x, y, w, h);
  gpu::pass_set_pipeline(pass, up ? b.up_pipeline : b.down_pipeline);
  const uint32_t offset[1] = {uint32_t(p.slot * kRecordBytes + uniform_slot * kSlotBytes)};
  gpu::pass_set_bind_group(pass, 0, group, offset);
  gpu::pass_draw(pass, 3, 1, 0, 0);
  gpu::pass_end(pass);
}

}  // namespace

std::optional<BackdropLevels> plan_backdrop_levels(const Instance& in, uint32_t width, uint32_t height) {
  BackdropLevels l;
  const float r = std::clamp(in.params.x, kReach[0], kReach[6]);
  l.levels = 6;
  for (uint32_t k = 1; k <= 6; ++k)
    if (r <= kReach[k]) {
      l.levels = k;
      break;
    }
  const float m = 3 * std::min(in.params.x, kReach[l.levels]) + 2;
  l.region = {std::max(in.rect.x - m, 0.0f), std::max(in.rect.y - m, 0.0f),
              std::min(in.rect.x + in.rect.z + m, float(width)), std::min(in.rect.y + in.rect.w + m, float(height))};
  if (!(l.region.x < l.region.z) || !(l.region.y < l.region.w)) return std::nullopt;
  const float s = std::ldexp(1.0f, int(l.levels) + 1);
  l.origin[0] = std::floor(l.region.x / s) * s;
  l.origin[1] = std::floor(l.region.y / s) * s;
  l.needed[0] = round64(uint32_t(std::ceil((l.region.z - l.origin[0]) / 2)));
  l.needed[1] = round64(uint32_t(std::ceil((l.region.w - l.origin[1]) / 2)));
  const float t0 = kReach[l.levels - 1], t1 = kReach[l.levels];
  l.crossfade = std::clamp((r * r - t0 * t0) / (t1 * t1 - t0 * t0), 0.0f, 1.0f);
  return l;
}

void prepare_backdrop_blur(Renderer& r, const gpu::GpuContext& ctx, uint32_t width, uint32_t height) {
  BackdropState& b = r.backdrop;
  b.placed.clear();
  if (width == 0 || height == 0) return;
  std::vector<std::pair<uint32_t, BackdropLevels>> plans;
  uint32_t seen = 0;
  for (const EffectSlot& s : r.effect_slots) {
    if (instance_kind(s.record) != InstanceKind::BackdropBlurRegion) continue;
    if (seen++ == kMaxBackdrops) break;
    if (std::optional<BackdropLevels> l = plan_backdrop_levels(s.record, width, height)) plans.emplace_back(s.index, *l);
  }
  if (plans.empty()) return;
  ensure_fixed(b, ctx);
  uint32_t need[2] = {64, 64};
  for (const auto& [index, l] : plans) {
    need[0] = std::max(need[0], l.needed[0]);
    need[1] = std::max(need[1], l.needed[1]);
  }
  // The pyramid shrinks only back to the window's half size: a frame's growth is kept.
  const uint32_t have[2] = {b.down ? b.width : 0, b.down ? b.height : 0};
  const uint32_t size[2] = {std::max(need[0], std::min(have[0], round64((width + 1) / 2) + 64)),
                            std::max(need[1], std::min(have[1], round64((height + 1) / 2) + 64))};
  if (!b.down || size[0] != b.width || size[1] != b.height) make_pyramid(b, ctx, size[0], size[1]);
  ensure_copy_groups(r, ctx);
  ensure_composites(r, ctx);
  std::vector<uint8_t> blocks(plans.size() * kRecordBytes, 0);
  const float W2 = 2.0f * float(b.width), H2 = 2.0f * float(b.height);
  for (uint32_t g = 0; g < plans.size(); ++g) {
    const auto& [index, l] = plans[g];
    for (uint32_t k = 0; k < 8; ++k) {
      Level v;
      v.place[0] = l.origin[0];
      v.place[1] = l.origin[1];
      v.place[2] = W2;
      v.place[3] = H2;
      if (k < 7) {
        v.w[0] = l.levels == k + 1 ? l.crossfade : 1.0f;
        v.region[0] = (l.region.x - l.origin[0]) / W2;
        v.region[1] = (l.region.y - l.origin[1]) / H2;
        v.region[2] = (l.region.z - l.origin[0]) / W2;
        v.region[3] = (l.region.w - l.origin[1]) / H2;
      } else {
        v.region[0] = l.region.x / float(width);
        v.region[1] = l.region.y / float(height);
        v.region[2] = l.region.z / float(width);
        v.region[3] = l.region.w / float(height);
        v.map[0] = W2 / float(width);
        v.map[1] = H2 / float(height);
        v.map[2] = l.origin[0] / float(width);
        v.map[3] = l.origin[1] / float(height);
      }
      std::memcpy(&blocks[g * kRecordBytes + k * kSlotBytes], &v, sizeof v);
    }
    b.placed.push_back(PlacedBackdrop{l.region, g, l.levels, {l.origin[0], l.origin[1]}, index});
  }
  staging::staging_write_buffer(renderer_belt(r, ctx), b.levels, 0, blocks.data(), blocks.size());
}

void draw_range_backdrops(Renderer& r, gpu::RenderPass& pass, RangeTarget& t, uint32_t start, uint32_t end) {
  const std::vector<EffectSlot>& slots = r.effect_slots;
  auto it = std::lower_bound(slots.begin(), slots.end(), start,
                             [](const EffectSlot& s, uint32_t at) { return s.index < at; });
  uint32_t cursor = start;
  BackdropState& b = r.backdrop;
  for (; it != slots.end() && it->index < end; ++it) {
    if (instance_kind(it->record) != InstanceKind::BackdropBlurRegion) continue;
    const uint32_t g = it->index;
    draw_range_batches(r, pass, t, cursor, g + 1);
    cursor = g + 1;
    auto placed = std::lower_bound(b.placed.begin(), b.placed.end(), g,
                                   [](const PlacedBackdrop& p, uint32_t at) { return p.index < at; });
    if (placed == b.placed.end() || placed->index != g) continue;
    const Instance& rec = it->record;
    const std::array<uint32_t, 4> px =
        pixels_in_target({std::max(rec.rect.x, rec.clip.x), std::max(rec.rect.y, rec.clip.y),
                          std::min(rec.rect.x + rec.rect.z, rec.clip.z), std::min(rec.rect.y + rec.rect.w, rec.clip.w)},
                         t);
    if (px[2] == 0 || px[3] == 0) continue;
    // The split needs a pass of our own on a target that can be copied from.
    if (pass.desc.color_attachments.size() != 1) continue;
    const gpu::Texture target = gpu::view_texture(pass.desc.color_attachments[0].view);
    const EffectBackdrop* copy = effect_backdrop_for(r, t.format);
    const gpu::BindGroup* copy_group = copy_group_for(r, t.format);
    const gpu::RenderPipeline* composite = backdrop_composite_for(r, t.format);
    if (!target || (gpu::texture_descriptor(target).usage & gpu::kTextureCopySrc) == 0 || !copy || !copy_group ||
        !composite)
      continue;

    // End the pass; the continuation takes over its end timestamp.
    gpu::RenderPassDescriptor next = pass.desc;
    next.color_attachments[0].load = gpu::LoadKeep{};
    if (next.timestamps) {
      pass.desc.timestamps->end.reset();
      next.timestamps->beginning.reset();
      if (!pass.desc.timestamps->beginning) pass.desc.timestamps.reset();
    }
    gpu::CommandEncoder encoder{pass.encoder};
    gpu::pass_end(pass);
    if (t.inside) {
      // Nothing outside the layer's target may leak into its blur.
      gpu::RenderPassDescriptor clear;
      clear.label = "backdrop clear";
      clear.color_attachments.push_back({copy->view, gpu::LoadClear{{0, 0, 0, 0}}, true});
      gpu::RenderPass c = gpu::begin_render_pass(encoder, clear);
      gpu::pass_end(c);
    }
    const std::array<uint32_t, 4> region = pixels_in_target(placed->region, t);
    if (region[2] > 0 && region[3] > 0) {
      const uint32_t wx = uint32_t(float(region[0]) + t.origin[0]), wy = uint32_t(float(region[1]) + t.origin[1]);
      const uint32_t cw = std::min(region[2], copy->width - std::min(wx, copy->width));
      const uint32_t ch = std::min(region[3], copy->height - std::min(wy, copy->height));
      if (cw > 0 && ch > 0)
        gpu::copy_texture_to_texture(encoder, gpu::TextureCopyPlace{target, 0, region[0], region[1], 0},
                                     gpu::TextureCopyPlace{copy->texture, 0, wx, wy, 0}, cw, ch);
    }
    const uint32_t levels = placed->levels;
    pyramid_pass(encoder, b, *placed, 0, false, *copy_group, 7);
    for (uint32_t k = 1; k <= levels; ++k) pyramid_pass(encoder, b, *placed, k, false, b.down_groups[k], k);
    pyramid_pass(encoder, b, *placed, levels - 1, true, b.first_up_groups[levels - 1], levels - 1);
    for (uint32_t n = levels - 1; n-- > 0;) pyramid_pass(encoder, b, *placed, n, true, b.up_groups[n], n);

    next.label = t.inside ? "isolated group" : "frame";
    pass = gpu::begin_render_pass(encoder, next);
    if (t.inside) gpu::pass_set_viewport(pass, 0, 0, float(t.size[0]), float(t.size[1]));
    gpu::pass_set_scissor(pass, px[0], px[1], px[2], px[3]);
    gpu::pass_set_pipeline(pass, *composite);
    gpu::pass_set_bind_group(pass, 0, t.inside ? r.layers.slots[t.scope]->draw_group : r.bind_group);
    const uint32_t offset[1] = {uint32_t(placed->slot * kRecordBytes)};
    gpu::pass_set_bind_group(pass, 1, b.result_group, offset);
    gpu::pass_set_vertex_buffer(pass, 0, r.instances);
    gpu::pass_draw(pass, 4, 1, 0, g);
    gpu::pass_set_scissor(pass, t.scissor[0], t.scissor[1], t.scissor[2], t.scissor[3]);
  }
  draw_range_batches(r, pass, t, cursor, end);
}

}  // namespace zarn::render
