// Frames prepared one after another on one renderer: only what changed goes up through the
// belt, the glyph pages and image-atlas pages keep textures of their own, and lost uploads are
// made good.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "zarn/src/render/image_upload.h"
#include "zarn/src/render/offscreen.h"
#include "zarn/src/render/pass.h"
#include "zarn/src/render/prepare.h"
#include "zarn/tests/gpu_test_device.h"

namespace zarn::render::gpu_prepare_test {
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
  ImageAtlas images;
  OffscreenTarget target = offscreen_target_new(ctx, w, h, gpu::TextureFormat::Rgba8Unorm);

  Frames(gpu::GpuContext& c, uint32_t width, uint32_t height) : ctx(c), w(width), h(height) { r.linear_blend = false; }

  void prepare(const std::vector<Instance>& stream) {
    upload_image_atlas(r, ctx, images);
    renderer_prepare(r, ctx, glyphs, stream, w, h);
  }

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
      {"the linear-blend flag", [&] { f.r.linear_blend = true; }, 1, 16},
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

// An image-atlas page of w × h texels, all of one straight-alpha sRGB-encoded colour.
ImageAtlasPage image_page(uint32_t w, uint32_t h, std::array<uint8_t, 4> texel = {0, 0, 0, 0}) {
  ImageAtlasPage p;
  p.width = w;
  p.height = h;
  for (size_t i = 0; i < size_t{w} * h; ++i) p.pixels.insert(p.pixels.end(), texel.begin(), texel.end());
  return p;
}

void dirty(ImageAtlasPage& p, uint32_t from, uint32_t to) {
  p.dirty = true;
  p.dirty_top = from;
  p.dirty_bottom = to;
}

TEST(GpuImageUpload, PagesAndTheirRows) {
  ZARN_NEED_GPU(ctx);
  Frames f(*ctx, 8, 8);
  // Nothing to mirror: not even the belt is made.
  upload_image_atlas(f.r, *ctx, f.images);
  EXPECT_FALSE(f.r.belt);

  auto& pages = f.images.pages;
  struct Step {
    const char* what;
    std::function<void()> change;
    uint64_t writes, rows;  // onto the belt; rows of at most 64 texels travel 256 bytes apart
    size_t textures;
    bool generation_rises;
  } steps[] = {
      {"a first page", [&] { pages.push_back(image_page(8, 4)); }, 1, 4, 1, true},
      {"nothing dirty", [] {}, 0, 0, 1, false},
      {"two dirty rows", [&] { dirty(pages[0], 1, 3); }, 1, 2, 1, false},
      {"an empty dirty range", [&] { dirty(pages[0], 2, 2); }, 0, 0, 1, false},
      {"a page that changes size", [&] { pages[0] = image_page(16, 4); }, 1, 4, 1, true},
      {"a second page", [&] { pages.push_back(image_page(4, 4)); }, 1, 4, 2, true},
      {"two pages becoming one", [&] { pages.pop_back(); }, 0, 0, 1, true},
      {"a page that empties", [&] { pages[0].pixels.clear(); }, 0, 0, 0, true},
      {"a page that fills again", [&] { pages[0] = image_page(16, 4); }, 1, 4, 1, true},
  };
  for (const Step& st : steps) {
    const uint64_t generation = f.r.binding_generation;
    const Belt before = f.belt();
    st.change();
    upload_image_atlas(f.r, *ctx, f.images);
    const Belt after = f.belt();
    EXPECT_EQ(after.writes - before.writes, st.writes) << st.what;
    EXPECT_EQ(after.bytes - before.bytes, st.rows * 256) << st.what;
    size_t textures = 0;
    for (const ImageLayerTexture& t : f.r.image_layers) textures += t.texture ? 1 : 0;
    EXPECT_EQ(textures, st.textures) << st.what;
    EXPECT_EQ(f.r.binding_generation > generation, st.generation_rises) << st.what;
    for (const ImageAtlasPage& p : pages) EXPECT_FALSE(p.dirty) << st.what;
  }

  // After lost chunks every page that holds pictures goes up whole.
  pages.push_back(image_page(4, 2));
  pages.push_back(ImageAtlasPage{});
  upload_image_atlas(f.r, *ctx, f.images);
  const Belt before = f.belt();
  renderer_belt(f.r, *ctx).lost_chunks->fetch_add(1);
  upload_image_atlas(f.r, *ctx, f.images);
  EXPECT_EQ(f.belt().writes - before.writes, 2u);
  EXPECT_EQ(f.belt().bytes - before.bytes, (4u + 2) * 256);
}

Instance image(Vec4 rect, uint32_t layer, Vec4 uv, float opacity = 1) {
  Instance i;
  i.rect = rect;
  i.uv = uv;
  i.fill = {0, 0, 0, opacity};
  i.params = {float(layer), 7, 0, 1};
  i.clip = kUnboundedClip;
  return i;
}

// An image names its atlas page in params.x, and that page's texture is what it draws.
TEST(GpuImageUpload, ImagesDrawFromTheirPage) {
  ZARN_NEED_GPU(ctx);
  Frames f(*ctx, 16, 4);
  f.images.pages.push_back(image_page(2, 2, {255, 0, 0, 255}));
  f.images.pages.push_back(image_page(4, 4, {0, 0, 255, 255}));
  // Page 1's top-right quarter turns green on a later frame: only its dirty rows go up.
  std::vector<Instance> s = {image({0, 0, 4, 4}, 0, {0, 0, 2, 2}), image({4, 0, 4, 4}, 1, {0, 0, 4, 4}),
                             glyph(8, 0, 4, 4, 4, 4, 0), image({12, 0, 4, 4}, 0, {0, 0, 2, 2}, 0.5f)};
  put_box(f.glyphs.atlas.page0, 4, 4, 4, 4, 255);
  std::vector<uint8_t> px = f.draw(s);
  EXPECT_EQ(f.r.draw_batches.size(), 3u);
  const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255}, white[4] = {255, 255, 255, 255};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(f.at(px, 1, 1)[c], red[c]) << c;
    EXPECT_EQ(f.at(px, 6, 2)[c], blue[c]) << c;
    EXPECT_EQ(f.at(px, 9, 1)[c], white[c]) << c;
  }
  EXPECT_EQ(f.at(px, 13, 1)[0], 128);
  EXPECT_EQ(f.at(px, 13, 1)[3], 128);

  ImageAtlasPage& p = f.images.pages[1];
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 2; x < 4; ++x) {
      uint8_t* t = &p.pixels[(y * 4 + x) * 4];
      t[0] = 0, t[1] = 255, t[2] = 0;
    }
  dirty(p, 0, 2);
  px = f.draw(s);
  EXPECT_EQ(f.at(px, 7, 0)[1], 255);
  EXPECT_EQ(f.at(px, 7, 0)[2], 0);
  EXPECT_EQ(f.at(px, 4, 0)[2], 255);
  EXPECT_EQ(f.at(px, 7, 3)[2], 255);
}

}  // namespace
}  // namespace zarn::render::gpu_prepare_test
