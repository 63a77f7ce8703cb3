/*
 * Blurs a layer target in place by drawing full-area triangles back and forth between the target
 * and helper textures. ensure_gaussian_pipelines has to run first, then prepare_layer_blur, which
 * makes the textures and writes one uniform buffer per pass, and last run_layer_blur, which
 * encodes the passes. The two later steps share the target's LayerBlur: prepare stores the mode,
 * sizes and blending there, and run reads them back without computing anything itself. A plain
 * blur goes target, scratch, target; a reduced one goes target, scratch, work, scratch, target.
 */
#include "zarn/src/render/layer_blur.h"

#include <algorithm>
#include <cmath>

#include "zarn-base/src/log.h"
#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/layers.h"
#include "zarn/src/render/pass_pipeline.h"

namespace zarn::render {

namespace {

const uint32_t kTriangleVert[] =
#include "straight_alpha.vert.inc"
    ;
const uint32_t kGaussianFrag[] =
#include "layer_gaussian.frag.inc"
    ;

// The binding numbers 0, 1 and 2 must agree with the layout built in ensure_gaussian_pipelines,
// which also has to exist by now, along with the sampler.
gpu::BindGroup input_group(const Renderer& r, const gpu::GpuContext& ctx, const gpu::TextureView& source,
                           const gpu::Buffer& uniforms) {
  gpu::BindGroupDescriptor d;
  d.label = "gaussian input";
  d.layout = r.layers.gaussian_layout;
  d.entries.push_back({0, source});
  d.entries.push_back({1, r.layers.gaussian_sampler});
  d.entries.push_back({2, gpu::BufferBinding{uniforms, 0, sizeof(GaussianUniforms)}});
  return gpu::create_bind_group(ctx.device, d);
}

// Takes the target's full size even for reduced blurs, so the texture can stay when sigma or the
// blurred area changes; the passes use only its top-left part.
gpu::Texture work_texture(const gpu::GpuContext& ctx, const char* label, const LayerTarget& t) {
  return gpu::create_texture(ctx.device, gpu::TextureDescriptor{label, t.width, t.height, 1, 1, 1, kLayerFormat,
                                                                gpu::kTextureBinding | gpu::kTextureRenderAttachment});
}

// The clear wipes whatever an earlier pass left in the attachment, and the viewport limits the
// triangle to w by h, so a reduced picture sits in the corner of a larger texture.
void blur_pass(gpu::CommandEncoder& encoder, const gpu::TextureView& into, const gpu::RenderPipeline& pipeline,
               const gpu::BindGroup& input, uint32_t w, uint32_t h) {
  gpu::RenderPassDescriptor d;
  d.label = "layer gaussian axis";
  d.color_attachments.push_back({into, gpu::LoadClear{{0, 0, 0, 0}}, true});
  gpu::RenderPass pass = gpu::begin_render_pass(encoder, d);
  gpu::pass_set_viewport(pass, 0, 0, float(w), float(h));
  gpu::pass_set_pipeline(pass, pipeline);
  gpu::pass_set_bind_group(pass, 0, input);
  gpu::pass_draw(pass, 3, 1, 0, 0);
  gpu::pass_end(pass);
}

}  // namespace

// Builds one half of a symmetric kernel: tap 0 is the centre with offset 0, and the others stand
// for both sides, which is why the total counts them twice. With s = 3 and q = 1, t is 3 and n is
// 9, giving the centre plus the pairs 1-2, 3-4, 5-6, 7-8 and a lone 9, so 6 taps.
uint32_t gaussian_taps(float s, float q, GaussianUniforms& u) {
  for (auto& tap : u.taps) tap[0] = tap[1] = tap[2] = tap[3] = 0;
  // The prefilter's own spread is taken out of the sigma left for the reduced picture.
  const double t = std::sqrt(std::max(double(s) * s - (double(q) * q - 1) / 4, 0.0)) / q;
  const uint32_t n = uint32_t(std::ceil(3 * t));
  // No spread is left, so the centre alone takes the full weight; this also keeps t = 0 out of the
  // division in g.
  if (n == 0 || !(t > 0)) {
    u.taps[0][1] = 1;
    return 1;
  }
  // Zero beyond n lets an odd n end in a pair whose second texel weighs nothing, so that tap lands
  // exactly on texel n.
  auto g = [&](uint32_t k) { return k <= n ? std::exp(-0.5 * (k / t) * (k / t)) : 0.0; };
  double total = 1;
  for (uint32_t k = 1; k <= n; ++k) total += 2 * g(k);
  u.taps[0][1] = float(1 / total);
  uint32_t count = 1;
  // Each tap after the centre reads two texels with one bilinear sample: 1 and 2, then 3 and
  // 4, and so on.
  auto merge = [&](uint32_t k) {
    const double a = g(k), b = g(k + 1);
    // For a tiny sigma such as 0.001 the exponential underflows to zero, and the offset below
    // would divide zero by zero.
    if (!(a + b > 0)) return;
    // With sigma held to 64 by prepare_layer_blur and q = 1, n is 192 and the count 97, which fits
    // the array.
    if (count >= kMaxGaussianTaps) fatal("gaussian taps beyond their array");
    // The offset leans towards the heavier texel: weights 0.6 at k = 1 and 0.2 at k = 2 give 1.25,
    // where linear filtering mixes them 3 to 1.
    u.taps[count][0] = float(k + b / (a + b));
    u.taps[count][1] = float((a + b) / total);
    ++count;
  };
  merge(1);
  for (uint32_t k = 3; k <= n; k += 2) merge(k);
  return count;
}

std::array<uint32_t, 2> gaussian_reduced_size(float s, uint32_t w, uint32_t h) {
  // Up to sigma 3 the size stays full, and from 24 on it is an eighth. Rounding up keeps a thin
  // side at one texel or more: sigma 12 turns 1000 x 5 into 250 x 2.
  const float r = std::clamp(s / 3, 1.0f, 8.0f);
  return {uint32_t(std::ceil(float(w) / r)), uint32_t(std::ceil(float(h) / r))};
}

void ensure_gaussian_pipelines(Renderer& r, const gpu::GpuContext& ctx) {
  LayerState& s = r.layers;
  // The first pipeline stands for the whole set, so code that discards the set has to clear it
  // too.
  if (s.gaussian[0]) return;
  gpu::ShaderModuleDescriptor sm;
  sm.label = "layer gaussian";
  sm.entries.push_back({"vs", gpu::kStageVertex, kTriangleVert});
  sm.entries.push_back({"fs", gpu::kStageFragment, kGaussianFrag});
  const gpu::ShaderModule module = gpu::create_shader_module(ctx.device, sm);
  gpu::BindGroupLayoutDescriptor ld;
  ld.label = "layer gaussian";
  ld.entries.push_back({0, gpu::kStageFragment, gpu::TextureBindingLayout{gpu::TextureSampleType::Float, false}});
  ld.entries.push_back({1, gpu::kStageFragment, gpu::SamplerBindingLayout{true}});
  ld.entries.push_back({2, gpu::kStageFragment, gpu::BufferBindingLayout{}});
  s.gaussian_layout = gpu::create_bind_group_layout(ctx.device, ld);
  const gpu::PipelineLayout layout =
      gpu::create_pipeline_layout(ctx.device, gpu::PipelineLayoutDescriptor{"layer gaussian", {s.gaussian_layout}});
  gpu::SamplerDescriptor sd;
  sd.label = "gaussian linear taps";
  sd.mag = sd.min = gpu::FilterMode::Linear;
  s.gaussian_sampler = gpu::create_sampler(ctx.device, sd);
  // run_layer_blur picks pipelines by position in this list, so the order is fixed. The numbers 0,
  // 2 and 3 go with the values that prepare_layer_blur writes to config[2], where 0 and 1 are the
  // two axes of the first kind.
  const std::pair<uint32_t, bool> variants[5] = {{0, false}, {0, true}, {2, false}, {2, true}, {3, false}};
  for (size_t i = 0; i < 5; ++i) {
    ++r.pipelines_created;
    s.gaussian[i] = create_pass_pipeline(ctx, "layer gaussian", layout, module, "fs", kLayerFormat,
                                         {{0, variants[i].first}, {1, variants[i].second}});
  }
}

void prepare_layer_blur(Renderer& r, const gpu::GpuContext& ctx, const staging::StagingBelt& belt, LayerTarget& t,
                        float sigma, uint32_t w, uint32_t h, bool additive) {
  if (!r.layers.gaussian[0]) fatal("prepared layer blur");
  // Input 2 stays empty here because it reads the work texture, which only a reduced blur needs
  // and which is made further down.
  if (!t.blur) {
    LayerBlur b;
    b.scratch = work_texture(ctx, "layer gaussian scratch", t);
    b.scratch_view = gpu::create_view(b.scratch);
    for (gpu::Buffer& u : b.taps)
      u = gpu::create_buffer(ctx.device, gpu::BufferDescriptor{"gaussian taps", sizeof(GaussianUniforms),
                                                              gpu::kBufferUniform | gpu::kBufferCopyDst, false});
    b.inputs[0] = input_group(r, ctx, t.view, b.taps[0]);
    b.inputs[1] = input_group(r, ctx, b.scratch_view, b.taps[1]);
    b.inputs[3] = input_group(r, ctx, b.scratch_view, b.taps[3]);
    t.blur = std::move(b);
    r.layers.target_generation += 1;
  }
  LayerBlur& b = *t.blur;
  const float s = std::clamp(sigma, 0.001f, 64.0f);
  // Mode 0 marks uniforms that were never written, so a new LayerBlur cannot pass as unchanged.
  if (b.mode != 0 && b.additive == additive && b.sigma == s && b.width == w && b.height == h) return;
  const auto [rw, rh] = gaussian_reduced_size(s, w, h);
  const bool reduced = rw != w || rh != h;
  if (reduced && !b.work) {
    b.work = work_texture(ctx, "gaussian reduced work", t);
    b.work_view = gpu::create_view(b.work);
    b.inputs[2] = input_group(r, ctx, b.work_view, b.taps[2]);
    r.layers.target_generation += 1;
  }
  b.mode = reduced ? 2 : 1;
  b.sigma = s;
  b.width = w;
  b.height = h;
  b.reduced_width = rw;
  b.reduced_height = rh;
  b.additive = additive;
  // Taken from the rounded sizes, not from the nominal factor: at sigma 12 a width of 1001 becomes
  // 251, so qx is about 3.988 and not 4.
  const float qx = reduced ? float(w) / float(rw) : 1, qy = reduced ? float(h) / float(rh) : 1;
  for (uint32_t i = 0; i < (reduced ? 4u : 2u); ++i) {
    GaussianUniforms u;
    // In a reduced blur, pass 1 works along x with qx and pass 2 along y with qy, since rounding
    // can make the two ratios differ.
    const float q = (reduced ? i < 2 : i == 0) ? qx : qy;
    const uint32_t n = gaussian_taps(s, q, u);
    if (!reduced) {
      u.config[0] = float(w);
      u.config[1] = float(h);
      u.config[2] = float(i);
    } else if (i == 0) {
      // The prefilter still reads the full-size picture; the passes after it read the reduced one,
      // hence the other size in the branch below.
      u.config[0] = float(w);
      u.config[1] = float(h);
      u.config[2] = 2;
      u.mapping[0] = qx;
      u.mapping[1] = qy;
    } else {
      u.config[0] = float(rw);
      u.config[1] = float(rh);
      u.config[2] = i == 3 ? 3.0f : float(i - 1);
      if (i == 3) {
        // The scale back goes the opposite way to the prefilter, so it gets the inverse ratios.
        u.mapping[0] = 1 / qx;
        u.mapping[1] = 1 / qy;
      }
    }
    u.config[3] = float(n);
    staging::staging_write_buffer(belt, b.taps[i], 0, &u, sizeof u);
  }
}

// Needs t.blur to be set. Neighbouring passes swap textures because a pass cannot sample the
// texture it renders into, and the last one always ends in t.view.
void run_layer_blur(Renderer& r, gpu::CommandEncoder& encoder, LayerTarget& t) {
  LayerBlur& b = *t.blur;
  const auto& p = r.layers.gaussian;
  if (b.mode == 1) {
    // Only the pass that reads the layer's own contents has an additive variant; the later ones
    // read its result.
    blur_pass(encoder, b.scratch_view, p[b.additive ? 1 : 0], b.inputs[0], b.width, b.height);
    blur_pass(encoder, t.view, p[0], b.inputs[1], b.width, b.height);
  } else if (b.mode == 2) {
    if (!b.work) fatal("a reduced blur allocates its work target");
    blur_pass(encoder, b.scratch_view, p[b.additive ? 3 : 2], b.inputs[0], b.reduced_width, b.reduced_height);
    blur_pass(encoder, b.work_view, p[0], b.inputs[1], b.reduced_width, b.reduced_height);
    blur_pass(encoder, b.scratch_view, p[0], b.inputs[2], b.reduced_width, b.reduced_height);
    blur_pass(encoder, t.view, p[4], b.inputs[3], b.width, b.height);
  }
}

}  // namespace zarn::render
