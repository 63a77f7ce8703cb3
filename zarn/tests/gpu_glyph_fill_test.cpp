// Glyphs drawn from their outlines on lavapipe: the GPU atlas fill stores byte for byte what the
// CPU filler stores, outline glyphs and filled masks look like the classic masks, the fill's
// passes and buffers follow the queues, and the variants settle once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "zarn/src/gpu/device.h"
#include "zarn/src/gpu/encoder.h"
#include "zarn/src/gpu/resources.h"
#include "zarn/src/render/fill.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/outlines.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/src/render/variant.h"
#include "zarn/src/runtime/paint/glyph_instance.h"
#include "zarn/src/text/glyph_raster.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/outline/fill.h"
#include "zarn/tests/gpu_test_device.h"
#include "zarn/tests/png_write.h"
#include "zarn/tests/text_font_files.h"

namespace zarn::render::gpu_glyph_fill_test {
namespace {

using zarn::testing::font_file;
using zarn::testing::kDejaVuSans;
using zarn::testing::run_font;

// The 2048 × 2048 bytes of an r8 page texture.
std::vector<uint8_t> read_page(gpu::GpuContext& ctx, const gpu::Texture& page) {
  gpu::Buffer buf = gpu::create_buffer(
      ctx.device, gpu::BufferDescriptor{"readback", uint64_t(kAtlasPageBytes), gpu::kBufferMapRead | gpu::kBufferCopyDst,
                                        false});
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "readback");
  gpu::copy_texture_to_buffer(enc, gpu::TextureCopyPlace{page}, gpu::BufferCopyLayout{buf, 0, kAtlasPageSide, 0},
                              kAtlasPageSide, kAtlasPageSide);
  gpu::CommandBuffer cb = gpu::encoder_finish(enc);
  gpu::queue_submit(ctx.device, std::span<const gpu::CommandBuffer>(&cb, 1));
  bool mapped = false;
  gpu::buffer_map_async(buf, [&](bool ok) { mapped = ok; });
  gpu::device_poll(ctx.device, true);
  EXPECT_TRUE(mapped);
  std::vector<uint8_t> out(kAtlasPageBytes);
  if (mapped) std::memcpy(out.data(), gpu::buffer_mapped_range(buf), out.size());
  gpu::buffer_unmap(buf);
  return out;
}

std::vector<uint8_t> box_of(const std::vector<uint8_t>& page, const AtlasPlacement& p) {
  std::vector<uint8_t> m;
  for (uint32_t k = 0; k < p.h; ++k)
    m.insert(m.end(), page.begin() + (size_t(p.y + k) * kAtlasPageSide + p.x),
             page.begin() + (size_t(p.y + k) * kAtlasPageSide + p.x + p.w));
  return m;
}

// Paint's instance of a glyph record, in white, unclipped.
Instance glyph_instance(const GlyphDrawRecord& rec, const GlyphState& g) {
  ImageAtlas images;
  return *glyph_quad_instance(rec, g, images, Vec4{1, 1, 1, 1}, Vec4{-1e6f, -1e6f, 1e6f, 1e6f}, {}, 0);
}

struct GlyphCase {
  char32_t ch;
  float size, x;
  uint8_t mode;
  bool bold;
};

// Glyphs at several sizes, phases and modes (dilated by synthetic bold and darkening, hinted
// at small integral sizes in mode 3, subpixel masks in mode 8), queued for the GPU. Mode 5's
// rays are the GPU's alone: the CPU filler knows only the box filter.
const GlyphCase kCases[] = {
    {U'a', 11, 10.00f, 4, false}, {U'g', 13, 20.25f, 4, false}, {U'&', 17, 30.50f, 4, false},
    {U'W', 24, 40.75f, 4, false}, {U'@', 47, 50.25f, 4, true},  {U'Q', 96, 60.50f, 6, false},
    {U'e', 12, 70.00f, 3, false}, {U'x', 15, 80.75f, 3, true},  {U'R', 31, 90.25f, 6, false},
    {U'k', 14, 100.5f, 8, false}, {U'%', 21, 110.25f, 8, true}, {U'y', 9, 120.75f, 7, false},
};

TEST(GpuAtlasFill, MasksEqualTheCpuFillerByteForByte) {
  ZARN_NEED_GPU(ctx);
  auto font = font_file(kDejaVuSans);
  GlyphState g;
  g.text_mode_code = 1;
  g.contrast_darkening = true;
  g.per_font_vmetrics = true;
  g.luma_classes = {4};
  struct Queued {
    GlyphRasterResult result;
    GlyphKey key;
  };
  std::vector<Queued> queued;
  for (const GlyphCase& c : kCases) {
    g.mode = c.mode;
    GlyphRunFont run = run_font(font, c.size);
    run.synthetic_bold = c.bold ? 1 : 0;
    const uint32_t glyph = scaler_glyph_for_char(*g.scaler, ScalerFace{font, 0, {}}, c.ch);
    std::vector<GlyphDrawRecord> out;
    const GlyphRasterResult r = rasterize_glyph(g, run, {}, glyph, 1, c.x, 50, 0, out);
    ASSERT_EQ(r.status, GlyphRasterStatus::Placed) << uint32_t(c.ch);
    queued.push_back({r, g.atlas.pending_fills.at(r.placement.page).back()});
  }
  // What the CPU filler makes of each queued box, at the box's place in the atlas.
  const OutlineSnapshot texels = outline_store_snapshot(g.atlas.outlines);
  std::vector<std::vector<uint8_t>> cpu;
  for (const Queued& q : queued) {
    const GlyphMapValue& v = *glyph_map_find(g.atlas.glyph_map, q.key);
    FillScratch& s = thread_fill_scratch();
    std::vector<uint8_t> mask;
    prepare_outline_rows(s, texels, v.fill, v.placement.y, v.placement.h);
    integrate_outline_rows(s, v.fill.coverage, v.placement.x, v.placement.w, v.placement.h, mask, v.fill.pen_x);
    cpu.push_back(std::move(mask));
  }

  Renderer r = renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm, true);
  ASSERT_EQ(r.text_mode, TextMode::Windfoil);
  renderer_prepare(r, *ctx, g, {}, 64, 64);
  ASSERT_TRUE(r.pending_fill->ranges.has_value());
  renderer_flush_pending(r);
  EXPECT_FALSE(r.pending_fill->ranges.has_value());
  gpu::device_poll(ctx->device, true);
  const std::vector<uint8_t> page = read_page(*ctx, r.glyph_atlas);
  for (size_t i = 0; i < queued.size(); ++i) {
    const GlyphMapValue& v = *glyph_map_find(g.atlas.glyph_map, queued[i].key);
    EXPECT_EQ(v.kind, GlyphMapKind::FillDone);
    const std::vector<uint8_t> gpu_mask = box_of(page, v.placement);
    size_t differ = 0;
    for (size_t k = 0; k < gpu_mask.size(); ++k) differ += gpu_mask[k] != cpu[i][k];
    EXPECT_EQ(differ, 0u) << "U+" << std::hex << uint32_t(kCases[i].ch) << std::dec << " at " << kCases[i].size
                          << " px in mode " << int(kCases[i].mode) << ", " << gpu_mask.size() << " texels";
    EXPECT_GT(std::count(cpu[i].begin(), cpu[i].end(), 255), 0) << "a glyph with solid texels";
  }

  // The CPU road of the glyph rasterizer, at the mask's own origin, makes the same masks.
  GlyphState c;
  c.contrast_darkening = true;
  c.per_font_vmetrics = true;
  c.luma_classes = {4};
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const GlyphCase& k = kCases[i];
    if (k.mode == 8) continue;  // the CPU road draws mode 8 as a grayscale box filter
    c.mode = k.mode;
    GlyphRunFont run = run_font(font, k.size);
    run.synthetic_bold = k.bold ? 1 : 0;
    std::vector<GlyphDrawRecord> out;
    const GlyphRasterResult m =
        rasterize_glyph(c, run, {}, scaler_glyph_for_char(*c.scaler, ScalerFace{font, 0, {}}, k.ch), 1, k.x, 50, 0, out);
    ASSERT_EQ(m.status, GlyphRasterStatus::Placed);
    EXPECT_EQ(box_of(c.atlas.page0.pixels, m.placement), cpu[i]) << "U+" << std::hex << uint32_t(k.ch);
  }
}

// The same line drawn from classic masks, from GPU-filled masks and from outlines covered per
// pixel: three pictures of one text that differ only a little.
TEST(GpuAtlasFill, ClassicAndOutlineModesLookAlike) {
  ZARN_NEED_GPU(ctx);
  auto font = font_file(kDejaVuSans);
  const std::u32string line = U"Outlines & masks: Hamburgefonstiv 0123";
  const uint32_t w = 420, h = 150;
  auto draw = [&](uint8_t mode, bool direct) {
    GlyphState g;
    g.mode = mode;
    Renderer r = renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm);
    r.linear_blend = false;
    OffscreenTarget target = offscreen_target_new(*ctx, w, h, gpu::TextureFormat::Rgba8Unorm);
    std::vector<uint8_t> px;
    // The second frame: the outline variant exists once the first frame's records did.
    for (int frame = 0; frame < 2; ++frame) {
      g.direct_outline = direct && g.text_mode_code == 1;
      std::vector<GlyphDrawRecord> records;
      float y = 30;
      for (float size : {13.0f, 18.0f, 32.0f}) {
        const GlyphRunFont run = run_font(font, size);
        float x = 6.3f;
        for (char32_t ch : line) {
          const ScalerFace face{font, 0, {}};
          const uint32_t glyph = scaler_glyph_for_char(*g.scaler, face, ch);
          rasterize_glyph(g, run, {}, glyph, 1, x, y, 0, records);
          x += *scaler_advance(*g.scaler, face, glyph, size);
        }
        y += size * 1.5f;
      }
      std::vector<Instance> stream;
      for (const GlyphDrawRecord& rec : records) stream.push_back(glyph_instance(rec, g));
      renderer_prepare(r, *ctx, g, stream, w, h);
      gpu::CommandEncoder enc = gpu::create_command_encoder(ctx->device, "frame");
      const float black[4] = {0, 0, 0, 1};
      render_frame_clear(r, enc, target.view, black);
      gpu_submit_frame(r, *ctx, enc);
      px = *offscreen_read_pixels(*ctx, target);
      if (direct && frame == 1) {
        EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                [](const GlyphDrawRecord& rec) { return rec.kind == GlyphRecordKind::Outline; }));
      }
    }
    EXPECT_EQ(r.text_mode, mode >= 3 ? TextMode::Windfoil : TextMode::Classic);
    return px;
  };
  // Mode 3 covers the unhinted outline, as the classic path does.
  const std::vector<uint8_t> classic = draw(0, false), filled = draw(3, false), outlined = draw(3, true);
  if (const char* dir = std::getenv("ZARN_TEST_PNG_DIR")) {
    zarn::testing::write_png(std::string(dir) + "/text_classic.png", classic, w, h);
    zarn::testing::write_png(std::string(dir) + "/text_gpu_filled.png", filled, w, h);
    zarn::testing::write_png(std::string(dir) + "/text_outlined.png", outlined, w, h);
  }
  struct Diff {
    double mean = 0;
    uint32_t worst = 0;
    double ink = 0;
  };
  auto compare = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Diff d;
    uint64_t sum = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
      const uint32_t e = uint32_t(std::abs(int(a[i]) - int(b[i])));
      sum += e;
      d.worst = std::max(d.worst, e);
      d.ink += a[i];
    }
    d.mean = double(sum) / double(a.size() / 4);
    return d;
  };
  const Diff fill_vs_classic = compare(filled, classic), outline_vs_fill = compare(outlined, filled);
  EXPECT_GT(fill_vs_classic.ink / 255, 2000.0) << "the pictures hold text";
  // Two rasterizers of one outline: edges differ by a few levels on average.
  std::printf("classic against filled: mean %.3f, worst %u; filled against outlined: mean %.3f, worst %u\n",
              fill_vs_classic.mean, fill_vs_classic.worst, outline_vs_fill.mean, outline_vs_fill.worst);
  EXPECT_LT(fill_vs_classic.mean, 4.0);
  EXPECT_NEAR(compare(classic, classic).ink, compare(filled, filled).ink, 0.03 * fill_vs_classic.ink);
  // The same box filter, in the atlas or per pixel: nearly the same picture.
  EXPECT_LT(outline_vs_fill.mean, 0.5);
  EXPECT_LE(outline_vs_fill.worst, 8u);
}

TEST(GpuAtlasFill, RangesPassesAndTheFillBuffer) {
  ZARN_NEED_GPU(ctx);
  auto font = font_file(kDejaVuSans);
  GlyphState g;
  g.mode = 4;
  g.text_mode_code = 1;
  // 65 glyphs on page 0, then one on page 2 (page 1 full), so the fill buffer must grow.
  const GlyphRunFont run = run_font(font, 9);
  std::vector<GlyphDrawRecord> out;
  for (uint32_t glyph = 36; glyph < 36 + 65; ++glyph) rasterize_glyph(g, run, {}, glyph, 1, 10, 10, 0, out);
  g.atlas.extra.resize(2);
  for (AtlasPage& p : g.atlas.extra) {
    p.pixels.assign(kAtlasPageBytes, 0);
    p.stamp = 1;
  }
  g.atlas.extra[0].y = kAtlasPageSide - 2;  // no room on page 1
  g.atlas.extra[0].shelf_height = 1;
  g.atlas.extra[0].use = PageUse::ThisFrame;
  g.atlas.extra[0].full = true;
  g.atlas.page0.full = true;
  g.atlas.page0.use = PageUse::ThisFrame;
  rasterize_glyph(g, run_font(font, 60), {}, 40, 1, 10, 10, 0, out);
  ASSERT_EQ(g.atlas.pending_fills.size(), 3u);
  const size_t a = g.atlas.pending_fills[0].size(), b = g.atlas.pending_fills[2].size();
  ASSERT_GE(a, 64u);
  ASSERT_EQ(b, 1u);

  Renderer r = renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm, true);
  renderer_flush_pending(r);  // nothing queued: only the belt
  renderer_prepare(r, *ctx, g, {}, 16, 16);
  ASSERT_TRUE(r.pending_fill->ranges);
  EXPECT_EQ(*r.pending_fill->ranges, (std::vector<FillRange>{{0, 0, uint32_t(a)}, {2, uint32_t(a), uint32_t(a + b)}}));
  EXPECT_EQ(r.windfoil->fill_capacity, 128u);
  EXPECT_EQ(gpu::buffer_size(r.windfoil->fill_instances), 128u * sizeof(Instance));
  renderer_flush_pending(r);
  gpu::device_poll(ctx->device, true);
  // The fill went into page 2's own texture.
  const GlyphMapValue* big = nullptr;
  for (const auto& [k, v] : g.atlas.glyph_map)
    if (v.placement.page == 2) big = &v;
  ASSERT_TRUE(big);
  const std::vector<uint8_t> page2 = read_page(*ctx, r.page_textures.at(1).texture);
  const std::vector<uint8_t> mask = box_of(page2, big->placement);
  EXPECT_GT(std::count(mask.begin(), mask.end(), 255), 10);
}

TEST(GpuAtlasFill, FillInstances) {
  const FillItem it{100, 200, 12, 9, 3.25f, 7.5f, 4097, 33, 0.0078125f, 0.5f, 3};
  const Instance i = fill_instance(it);
  EXPECT_EQ(i.rect, (Vec4{99, 199, 14, 11}));
  EXPECT_EQ(i.radii, (Vec4{103.25f, 207.5f, 0.0078125f, 1}));
  EXPECT_EQ(i.border, (Vec4{4097, 33, 0.5f, 3}));
  EXPECT_EQ(i.params, (Vec4{0, 2, 0, -1}));
  EXPECT_EQ(i.fill, (Vec4{1, 1, 1, 1}));
  EXPECT_EQ(i.clip, (Vec4{-1000000, -1000000, 1000000, 1000000}));
  EXPECT_EQ(outline_texture_rows(0), 1u);
  EXPECT_EQ(outline_texture_rows(17), 32u);
  EXPECT_EQ(outline_texture_rows(64), 64u);
}

TEST(GpuVariants, TheOutlineVariantSettlesOnceAndTheStoreGrowsItsTexture) {
  ZARN_NEED_GPU(ctx);
  Renderer r = renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm);
  EXPECT_EQ(r.text_mode, TextMode::Classic);
  EXPECT_STREQ(uber_trace_name(r), "classic");
  GlyphState g;
  renderer_prepare(r, *ctx, g, {}, 8, 8);
  EXPECT_EQ(r.text_mode, TextMode::Classic) << "no outline record yet";
  // 17 rows of records: the texture grows from 16 rows to 32.
  const std::vector<Texel> texels(17 * 1024, Texel{1, 2, 3, 4});
  ASSERT_TRUE(outline_store_append(g.atlas.outlines, texels, false));
  renderer_prepare(r, *ctx, g, {}, 8, 8);
  ASSERT_EQ(r.text_mode, TextMode::Windfoil);
  EXPECT_EQ(g.text_mode_code, 1);
  EXPECT_STREQ(uber_trace_name(r), "windfoil (compiled)");
  EXPECT_EQ(gpu::texture_descriptor(r.windfoil->outlines).height, 32u);
  EXPECT_TRUE(gpu::texture_descriptor(r.glyph_atlas).usage & gpu::kTextureRenderAttachment);
  EXPECT_FALSE(build_outline_variant(r, *ctx, r.format)) << "settled";
  // Another format's pipeline comes from the outline module too, and draws.
  renderer_set_format(r, *ctx, gpu::TextureFormat::Bgra8Unorm);
  EXPECT_TRUE(gpu::render_pipeline_valid(uber_pipeline_for(r, gpu::TextureFormat::Rgba8Unorm)));
}

TEST(GpuVariants, WithoutDualSourceBlendingSubpixelTextFallsBackForTheProcess) {
  ZARN_NEED_GPU(ctx);
  // A device of the same adapter that offers no dual-source blending.
  Result<gpu::Device> plain = gpu::request_device(ctx->adapter, gpu::DeviceDescriptor{"zarn", 0, 0, {}});
  ASSERT_TRUE(plain.ok());
  gpu::GpuContext narrow = *ctx;
  narrow.device = *plain;
  Renderer r = renderer_new(narrow, gpu::TextureFormat::Rgba8Unorm, true);
  ASSERT_EQ(r.text_mode, TextMode::Windfoil);
  GlyphState g;
  g.mode = 8;
  ::testing::internal::CaptureStderr();
  renderer_prepare(r, narrow, g, {}, 8, 8);
  renderer_prepare(r, narrow, g, {}, 8, 8);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "zarn: subpixel text can't blend by channel here (the device has no dual-source blending); it draws "
            "grayscale\n")
      << "said once";
  EXPECT_EQ(r.subpixel_state, 2);
  EXPECT_FALSE(r.subpixel_in_use);
  EXPECT_EQ(dual_source_blend_state(), 2);
  // A later renderer on a device that has the feature does not raise it again.
  Renderer later = renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm, true);
  EXPECT_EQ(dual_source_blend_state(), 2);
}

TEST(GpuVariants, SubpixelTextBlendsByChannel) {
  ZARN_NEED_GPU(ctx);
  if (!(gpu::device_features(ctx->device) & gpu::kFeatureDualSourceBlending))
    GTEST_SKIP() << "the device has no dual-source blending";
  auto font = font_file(kDejaVuSans);
  GlyphState g;
  g.mode = 8;
  g.text_mode_code = 1;
  std::vector<GlyphDrawRecord> records;
  const GlyphRunFont run = run_font(font, 20);
  float x = 4.2f;
  for (char32_t ch : std::u32string(U"Wil")) {
    const ScalerFace face{font, 0, {}};
    const uint32_t glyph = scaler_glyph_for_char(*g.scaler, face, ch);
    rasterize_glyph(g, run, {}, glyph, 1, x, 24, 0, records);
    x += *scaler_advance(*g.scaler, face, glyph, 20);
  }
  std::vector<Instance> stream;
  for (const GlyphDrawRecord& rec : records) {
    EXPECT_EQ(rec.subpixel, 1);
    stream.push_back(glyph_instance(rec, g));
  }
  Renderer r = renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm, true);
  r.linear_blend = false;
  OffscreenTarget target = offscreen_target_new(*ctx, 64, 32, gpu::TextureFormat::Rgba8Unorm);
  renderer_prepare(r, *ctx, g, stream, 64, 32);
  ASSERT_EQ(r.subpixel_state, 1) << r.subpixel_reason;
  EXPECT_TRUE(r.subpixel_in_use);
  {
    // Another format drops the pipeline; the next preparation builds it for that format.
    Renderer other = renderer_new(*ctx, gpu::TextureFormat::Rgba8Unorm, true);
    renderer_prepare(other, *ctx, g, stream, 64, 32);
    ASSERT_EQ(other.subpixel_state, 1);
    renderer_set_format(other, *ctx, gpu::TextureFormat::Bgra8Unorm);
    EXPECT_EQ(other.subpixel_state, 0);
    EXPECT_FALSE(other.subpixel_in_use);
    renderer_prepare(other, *ctx, g, stream, 64, 32);
    EXPECT_EQ(other.subpixel_state, 1);
  }
  gpu::CommandEncoder enc = gpu::create_command_encoder(ctx->device, "frame");
  const float black[4] = {0, 0, 0, 1};
  render_frame_clear(r, enc, target.view, black);
  gpu_submit_frame(r, *ctx, enc);
  const std::vector<uint8_t> px = *offscreen_read_pixels(*ctx, target);
  if (const char* dir = std::getenv("ZARN_TEST_PNG_DIR"))
    zarn::testing::write_png(std::string(dir) + "/text_subpixel.png", px, 64, 32);
  // Edges take colour: somewhere red and blue part ways.
  int fringes = 0;
  for (size_t i = 0; i < px.size(); i += 4) fringes += std::abs(int(px[i]) - int(px[i + 2])) > 40;
  EXPECT_GT(fringes, 10);
}

}  // namespace
}  // namespace zarn::render::gpu_glyph_fill_test
