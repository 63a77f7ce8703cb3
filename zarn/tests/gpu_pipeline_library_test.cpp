// Pipelines linked from stage libraries (a CPU device's): one stage serves pipelines of several
// formats, constants and output masks, each drawing what it alone would, also when they are
// made at once on several threads; a stage made again from new code draws the new code.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>
#include <vector>

#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/objects.h"
#include "zarn/src/gpu/pipeline.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::gpu::pipeline_library_test {
namespace {

// The included file supplies the initialiser, so the shader words are compiled into the test and
// nothing is loaded at run time.
const uint32_t kVertex[] =
#include "flat_colour.vert.inc"
    ;
const uint32_t kFragment[] =
#include "flat_colour.frag.inc"
    ;
const uint32_t kOtherFragment[] =
#include "flat_colour_other.frag.inc"
    ;

using Pixel = std::array<uint8_t, 4>;  // R, G, B, A

// One pipeline variant and the pixel it must give. `expected` is always in R, G, B, A order,
// whatever byte order `format` stores, because drawn() puts its result in that order.
struct Case {
  TextureFormat format;
  uint32_t pick;
  uint32_t write_mask;
  Pixel expected;
};

ShaderModule module_of(const Device& device, std::span<const uint32_t> vertex, std::span<const uint32_t> fragment) {
  return create_shader_module(device, ShaderModuleDescriptor{
                                          "flat colour", {{"vs", kStageVertex, vertex}, {"fs", kStageFragment, fragment}}});
}

// Everything except the format, the constant and the mask is the same for each case, so a
// difference between two pipelines of one module and layout comes from these three.
RenderPipeline pipeline_for(const Device& device, const PipelineLayout& layout, const ShaderModule& module,
                            const Case& c) {
  RenderPipelineDescriptor d;
  d.label = "flat colour";
  d.layout = layout;
  d.vertex = VertexState{module, "vs", {}, {}};
  // `pick` goes in as constant 0 of the fragment stage, while the format and the mask belong to
  // the colour target. That split is what lets cases 0, 1 and 4 share one fragment library.
  d.fragment = FragmentState{module, "fs", {PipelineConstant{0, c.pick}}, {ColorTargetState{c.format, {}, c.write_mask}}};
  return create_render_pipeline(device, d);
}

// Draws one triangle with the pipeline into a fresh 4 × 4 target and returns a single texel.
// `format` must be the one the pipeline was made for, since the target is created from it.
Pixel drawn(GpuContext& ctx, const RenderPipeline& pipeline, TextureFormat format) {
  render::OffscreenTarget t = render::offscreen_target_new(ctx, 4, 4, format);
  CommandEncoder enc = create_command_encoder(ctx.device, "flat colour");
  RenderPassDescriptor d;
  // The clear matters to the masked case: red is not written there, so the 0 it expects is what
  // the clear left behind.
  d.color_attachments.push_back({t.view, LoadClear{}, true});
  RenderPass pass = begin_render_pass(enc, d);
  pass_set_pipeline(pass, pipeline);
  pass_draw(pass, 3, 1);
  pass_end(pass);
  const CommandBuffer cb = encoder_finish(enc);
  queue_submit(ctx.device, std::span(&cb, 1));
  Result<std::vector<uint8_t>> px = render::offscreen_read_pixels(ctx, t);
  // A failed read gives {0, 0, 0, 0}. Each expected pixel has alpha 255, so the failure cannot
  // pass for a correct drawing.
  if (!px.ok()) return {};
  // Texel (2, 1) of rows 4 texels wide, 4 bytes each: (1 * 4 + 2) * 4 = byte 24.
  const uint8_t* p = px->data() + (1 * 4 + 2) * 4;
  // The bytes lie as B, G, R, A here, so the first and third are swapped: stored {0, 0, 255, 255}
  // comes back as red, {255, 0, 0, 255}.
  if (format == TextureFormat::Bgra8Unorm) return {p[2], p[1], p[0], p[3]};
  return {p[0], p[1], p[2], p[3]};
}

// The order counts: the first test compares libraries by index. Case 1 differs from case 0 in
// format, case 2 in the constant and case 4 in the mask; case 3 changes both format and constant.
const std::vector<Case> kCases = {
    {TextureFormat::Rgba8Unorm, 0, kWriteAll, {255, 0, 0, 255}},
    {TextureFormat::Bgra8Unorm, 0, kWriteAll, {255, 0, 0, 255}},
    {TextureFormat::Rgba8Unorm, 1, kWriteAll, {0, 255, 0, 255}},
    {TextureFormat::Bgra8Unorm, 1, kWriteAll, {0, 255, 0, 255}},
    // The mask is the pipeline's own: the stage's library is the same as the first case's.
    {TextureFormat::Rgba8Unorm, 0, kWriteAll & ~kWriteRed, {0, 0, 0, 255}},
};

// The ASSERT leaves this helper before an invalid pipeline's libraries are looked at. On a device
// without pipeline libraries validity is all that is checked; otherwise there must be two, the
// vertex stage's at index 0 and the fragment stage's at index 1.
void expect_linked(const Device& device, const RenderPipeline& p) {
  ASSERT_TRUE(render_pipeline_valid(p));
  if (device->pipeline_libraries) {
    EXPECT_EQ(p->libraries.size(), 2u) << "made whole, not linked";
  }
}

TEST(GpuPipelineLibrary, OneStageDrawsAsItselfInEveryFormatConstantAndMask) {
  ZARN_NEED_GPU(ctx);
  const ShaderModule module = module_of(ctx->device, kVertex, kFragment);
  const PipelineLayout layout = create_pipeline_layout(ctx->device, PipelineLayoutDescriptor{"", {}});
  std::vector<RenderPipeline> pipelines;
  // All pipelines exist before the first is drawn, so a later one that disturbed a shared library
  // would show in an earlier one's pixel.
  for (const Case& c : kCases) pipelines.push_back(pipeline_for(ctx->device, layout, module, c));
  for (size_t i = 0; i < kCases.size(); ++i) {
    SCOPED_TRACE(i);
    expect_linked(ctx->device, pipelines[i]);
    EXPECT_EQ(drawn(*ctx, pipelines[i], kCases[i].format), kCases[i].expected);
  }
  // Both constants of the stage and the vertex stage once: three libraries for five pipelines.
  if (ctx->device->pipeline_libraries) {
    EXPECT_EQ(pipelines[0]->libraries[1], pipelines[1]->libraries[1]);
    EXPECT_EQ(pipelines[0]->libraries[1], pipelines[4]->libraries[1]);
    EXPECT_NE(pipelines[0]->libraries[1], pipelines[2]->libraries[1]);
    EXPECT_EQ(pipelines[0]->libraries[0], pipelines[3]->libraries[0]);
  }
}

TEST(GpuPipelineLibrary, PipelinesMadeAtOnceOnSeveralThreadsEachDrawTheirOwn) {
  ZARN_NEED_GPU(ctx);
  const ShaderModule module = module_of(ctx->device, kVertex, kFragment);
  const PipelineLayout layout = create_pipeline_layout(ctx->device, PipelineLayoutDescriptor{"", {}});
  // Ten slots for five cases: slots i and i + 5 want the same stages and constants, so two threads
  // may ask for the same library at once. The vector has its full size beforehand, so each thread
  // assigns its own element and nothing is reallocated.
  std::vector<RenderPipeline> pipelines(kCases.size() * 2);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < pipelines.size(); ++i)
    threads.emplace_back([&, i] { pipelines[i] = pipeline_for(ctx->device, layout, module, kCases[i % kCases.size()]); });
  // The joins must come before the checks: they make the threads' writes visible here and keep the
  // captured locals alive long enough.
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < pipelines.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = kCases[i % kCases.size()];
    expect_linked(ctx->device, pipelines[i]);
    EXPECT_EQ(drawn(*ctx, pipelines[i], c.format), c.expected);
  }
}

// A module and layout let go of may come back at the same addresses with other code.
TEST(GpuPipelineLibrary, AStageMadeAgainFromOtherCodeDrawsTheNewCode) {
  ZARN_NEED_GPU(ctx);
  // Rounds 0 and 2 use the first fragment code and expect red, rounds 1 and 3 the other and expect
  // blue. Module, layout and pipeline are locals of the loop body, so each round drops its handles
  // before the next makes new ones.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const bool other = round % 2 == 1;
    // Both branches are spans because the two arrays may differ in length; as bare arrays they
    // could decay to pointers and lose it.
    const ShaderModule module = module_of(ctx->device, kVertex, other ? std::span<const uint32_t>(kOtherFragment)
                                                                      : std::span<const uint32_t>(kFragment));
    const PipelineLayout layout = create_pipeline_layout(ctx->device, PipelineLayoutDescriptor{"", {}});
    const RenderPipeline p = pipeline_for(ctx->device, layout, module, kCases[0]);
    expect_linked(ctx->device, p);
    const Pixel expected = other ? Pixel{0, 0, 255, 255} : Pixel{255, 0, 0, 255};
    EXPECT_EQ(drawn(*ctx, p, kCases[0].format), expected);
  }
}

}  // namespace
}  // namespace zarn::gpu::pipeline_library_test
