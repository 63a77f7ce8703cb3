// Frames prepared one after another on one renderer: only what changed goes up through the
// belt, the glyph pages keep textures of their own, and lost uploads are made good.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::render {
namespace {

struct Belt {
  uint64_t writes = 0, bytes = 0;
};

// One renderer drawing frame after frame into a small offscreen target.
struct Frames {
  gpu::GpuContext& ctx;
  uint32_t w, h;
  Renderer r = renderer_new(ctx, gpu::TextureFormat::Rgba8Unorm);
  GlyphState glyphs;
  OffscreenTarget target = offscreen_target_new(ctx, w, h, gpu::TextureFormat::Rgba8Unorm);

  Frames(gpu::GpuContext& c, uint32_t width, uint32_t height) : ctx(c), w(width), h(height) { r.srgb_blend = false; }

  void prepare(const std::vector<Instance>& stream) { renderer_prepare(r, ctx, glyphs, stream, w, h); }

  // What went onto the belt since it was made.
  Belt belt() {
    staging::BeltState& b = *renderer_belt(r, ctx).belt;
    std::lock_guard<std::mutex> hold(b.lock);
    return {b.writes, b.bytes};
  }

  std::vector<uint8_t> draw(const std::vector<Instance>& stream) {
    prepare(stream);
    gpu::CommandEncoder enc = gpu::create_command_encoder(ctx.device, "frame");
    const float clear[4] = {0, 0, 0, 0};
    render_frame_clear(r, enc, target.view, clear);
    gpu_submit_frame(r, ctx, enc);
    Result<std::vector<uint8_t>> px = offscreen_read_pixels(ctx, target);
    EXPECT_TRUE(px.ok());
    return px.ok() ? *px : std::vector<uint8_t>(size_t{w} * h * 4);
  }

  const uint8_t* at(const std::vector<uint8_t>& px, uint32_t x, uint32_t y) const {
    return px.data() + (size_t{y} * w + x) * 4;
  }
};

// A 1 × 1 white box at (x, y); record i of a stream of n sits at (i mod 32, i / 32).
Instance dot(float x, float y) {
  Instance i;
  i.rect = {x, y, 1, 1};
  i.fill = {1, 1, 1, 1};
  i.params = {0, 0, 0, 1};
  i.clip = kUnboundedClip;
  return i;
}

std::vector<Instance> dots(uint32_t n) {
  std::vector<Instance> s;
  for (uint32_t i = 0; i < n; ++i) s.push_back(dot(float(i % 32), float(i / 32)));
  return s;
}

TEST(GpuPrepare, OnlyChangedRecordsAndGlobalsGoUp) {
  ZARN_NEED_GPU(ctx);
  Frames f(*ctx, 32, 16);
  std::vector<Instance> s = dots(300);
  f.prepare(s);
  const Belt first = f.belt();
  EXPECT_EQ(first.writes, 3u);  // the records, the viewport, the flags
  EXPECT_EQ(first.bytes, 300u * 128 + 8 + 16);

  struct Step {
    const char* what;
    std::function<void()> change;
    uint64_t writes, bytes;
  } steps[] = {
      {"an identical frame", [] {}, 0, 0},
      {"two records in one block", [&] { s[10].fill.x = 0; s[60].fill.x = 0; }, 1, 51 * 128},
      {"two records far apart", [&] { s[10].fill.y = 0; s[200].fill.y = 0; }, 2, 2 * 128},
      {"a new viewport", [&] { f.h = 17; }, 1, 8},
      {"the sRGB flag", [&] { f.r.srgb_blend = true; }, 1, 16},
      {"growth past the buffer", [&] { s = dots(513); }, 1, 513 * 128},
      {"shrinking", [&] { s.resize(200); }, 0, 0},
  };
  for (const Step& st : steps) {
    const Belt before = f.belt();
    st.change();
    f.prepare(s);
    const Belt after = f.belt();
    EXPECT_EQ(after.writes - before.writes, st.writes) << st.what;
    EXPECT_EQ(after.bytes - before.bytes, st.bytes) << st.what;
  }
  EXPECT_EQ(f.r.instance_capacity, 1024u);
  EXPECT_EQ(f.r.instance_count, 200u);
}

// What a partial upload left in the buffer is what the frame draws.
TEST(GpuPrepare, PartlyUploadedFramesDrawTheirRecords) {
  ZARN_NEED_GPU(ctx);
  Frames f(*ctx, 32, 16);
  std::vector<Instance> s = dots(300);
  for (Instance& i : s) i.fill = {0, 0, 0, 0};
  f.draw(s);
  s[10].fill = {1, 0, 0, 1};
  s[200].fill = {0, 1, 0, 1};
  std::vector<uint8_t> px = f.draw(s);
  EXPECT_EQ(f.at(px, 10, 0)[0], 255);
  EXPECT_EQ(f.at(px, 200 % 32, 200 / 32)[1], 255);
  EXPECT_EQ(f.at(px, 11, 0)[3], 0);
  s[10].fill = {0, 0, 0, 0};
  s.push_back(dot(31, 15));  // record 300 on a frame that grows
  px = f.draw(s);
  EXPECT_EQ(f.at(px, 10, 0)[3], 0);
  EXPECT_EQ(f.at(px, 200 % 32, 200 / 32)[1], 255);
  EXPECT_EQ(f.at(px, 31, 15)[0], 255);
}

TEST(GpuPrepare, EffectSlotsFollowTheirRecords) {
  ZARN_NEED_GPU(ctx);
  Frames f(*ctx, 16, 16);
  std::vector<Instance> s = dots(4);
  s[2].params = {0, 12, 0, 0};
  f.prepare(s);
  ASSERT_EQ(f.r.effect_slots.size(), 1u);
  EXPECT_TRUE(f.r.effect_backdrops.empty());
  // A change outside params keeps the batches and refreshes the slot's copy.
  s[2].rect.x = 9;
  f.prepare(s);
  EXPECT_TRUE(f.r.batches_valid);
  EXPECT_EQ(f.r.effect_slots[0].record.rect.x, 9.0f);
  // An effect that reads the backdrop gets a backdrop of the target's size.
  s[2].params.x = 1;
  f.prepare(s);
  ASSERT_EQ(f.r.effect_backdrops.size(), 1u);
  EXPECT_EQ(f.r.effect_backdrops[0].width, 16u);
  s[2].params = {0, 13, 0, 0};
  s.push_back(dot(1, 1));
  f.prepare(s);
  ASSERT_EQ(f.r.effect_slots.size(), 1u);
  EXPECT_EQ(f.r.effect_slots[0].record.params.y, 13.0f);
}

// A glyph box of `value` coverage written on `page`, w × h at (x, y).
void put_box(AtlasPage& p, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t value) {
  if (p.pixels.empty()) p.pixels.assign(kAtlasPageBytes, 0);
  for (uint32_t r = y; r < y + h; ++r)
    for (uint32_t c = x; c < x + w; ++c) p.pixels[size_t{r} * kAtlasPageSide + c] = value;
  widen_rows(p.dirty_rows, y, y + h);
  p.x = std::max(p.x, x + w);
  p.y = std::max(p.y, y);
  p.shelf_height = std::max(p.shelf_height, h);
}

Instance glyph(float x, float y, float w, float h, float tx, float ty, float page, Vec4 color = {1, 1, 1, 1}) {
  Instance i;
  i.rect = {x, y, w, h};
  i.uv = {tx, ty, 0, 0};
  i.fill = color;
  i.params = {0, 2, page, 1};
  i.clip = kUnboundedClip;
  return i;
}

TEST(GpuPrepare, GlyphPagesDrawFromTextures) {
  ZARN_NEED_GPU(ctx);
  Frames f(*ctx, 32, 8);
  put_box(f.glyphs.atlas.page0, 4, 4, 4, 4, 200);
  f.glyphs.atlas.extra.resize(2);
  put_box(f.glyphs.atlas.extra[0], 4, 4, 4, 4, 50);
  put_box(f.glyphs.atlas.extra[1], 4, 4, 4, 4, 100);
  Instance image;  // an image of a layer without texture between them: drawn with the renderer's own
  image.params = {3, 7, 0, 1};
  std::vector<Instance> s = {glyph(1, 1, 4, 4, 4, 4, 0), glyph(9, 1, 4, 4, 4, 4, 2), image, glyph(17, 1, 4, 4, 4, 4, 0),
                             glyph(25, 1, 4, 4, 4, 4, 1)};
  const uint64_t generation = f.r.binding_generation;
  std::vector<uint8_t> px = f.draw(s);
  EXPECT_EQ(f.r.page_textures.size(), 2u);
  EXPECT_EQ(f.r.binding_generation, generation + 1);
  EXPECT_EQ(f.r.draw_batches.size(), 4u);  // page 0, page 2, layer 3 with the page-0 glyph, page 1
  EXPECT_EQ(f.at(px, 2, 2)[0], 200);
  EXPECT_EQ(f.at(px, 10, 2)[0], 100);
  EXPECT_EQ(f.at(px, 18, 2)[0], 200);
  EXPECT_EQ(f.at(px, 26, 2)[0], 50);
  for (int c : {0, 1, 2, 3}) EXPECT_EQ(f.at(px, 12, 4)[c], 100) << c;
  EXPECT_FALSE(f.glyphs.atlas.page0.dirty_rows);

  // A page gone from the atlas takes its texture along.
  f.glyphs.atlas.extra.resize(1);
  f.draw({glyph(1, 1, 4, 4, 4, 4, 1)});
  EXPECT_EQ(f.r.page_textures.size(), 1u);
  EXPECT_EQ(f.r.binding_generation, generation + 1);
}

// Lost staging chunks may have carried anything: every record, Globals and every used row of
// every page go up again, and the batches are planned anew.
TEST(GpuPrepare, LostChunksUploadEverythingAgain) {
  ZARN_NEED_GPU(ctx);
  Frames f(*ctx, 32, 8);
  put_box(f.glyphs.atlas.page0, 4, 4, 4, 4, 200);
  f.glyphs.atlas.extra.resize(1);
  put_box(f.glyphs.atlas.extra[0], 1, 1, 8, 6, 90);
  const std::vector<Instance> s = {glyph(1, 1, 4, 4, 4, 4, 0), glyph(9, 1, 8, 6, 1, 1, 1)};
  f.draw(s);
  const Belt before = f.belt();
  f.prepare(s);
  EXPECT_EQ(f.belt().writes, before.writes);
  renderer_belt(f.r, *ctx).lost_chunks->fetch_add(1);
  f.prepare(s);
  const Belt after = f.belt();
  EXPECT_EQ(after.writes - before.writes, 5u);  // two pages, the records, viewport and flags
  // Each page from row 0 to below its shelf: page 0 to 4 + 4 + 1, page 1 to 1 + 6 + 1.
  EXPECT_EQ(after.bytes - before.bytes, 9u * 2048 + 8u * 2048 + 2 * 128 + 8 + 16);
  EXPECT_FALSE(f.glyphs.atlas.page0.dirty_rows);
}

// A glyph turned about its centre samples the atlas unturned: turned half round, its lit left
// texel shows on the right.
TEST(GpuPrepare, TurnedGlyphSamplesUnturned) {
  ZARN_NEED_GPU(ctx);
  Frames f(*ctx, 16, 4);
  put_box(f.glyphs.atlas.page0, 4, 4, 1, 1, 255);
  Instance turned = glyph(9, 1, 2, 1, 4, 4, 0);
  turned.params.x = std::numbers::pi_v<float>;
  Instance plain = glyph(1, 1, 2, 1, 4, 4, 0);
  std::vector<uint8_t> px = f.draw({plain, turned});
  EXPECT_EQ(f.at(px, 1, 1)[0], 255);
  EXPECT_EQ(f.at(px, 2, 1)[0], 0);
  EXPECT_LE(f.at(px, 9, 1)[0], 2);
  EXPECT_GE(f.at(px, 10, 1)[0], 253);
}

}  // namespace
}  // namespace zarn::render
