#include <gtest/gtest.h>

#include <pthread.h>

#include <mutex>
#include <set>
#include <thread>

#include "cpu_test_util.h"
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/render/cpu_boot/backdrop.h"
#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/shade.h"

namespace zarn::cpu_boot::cpu_raster_test {
namespace {

using test::box;
using test::Canvas;

const Vec4 kRed{1, 0, 0, 1};

// Paints every tile of the canvas on one thread.
StageResult paint_all(Canvas& c, uint32_t threads = 1) {
  PaintThreads pool(threads);
  const std::vector<uint32_t> tiles = all_tiles(c.bins);
  return *paint_dirty_tiles(pool, c.frame, c.bins, c.target(), tiles);
}

std::array<uint8_t, 4> bgra(const Canvas& c, uint32_t x, uint32_t y) {
  const uint8_t* p = c.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(CpuShade, SquareBoxEdges) {
  // No radius, no border, unbounded clip: interior pixels get exactly fill by runs;
  // a centre on the edge gets half; one half a pixel outside gets nothing.
  Canvas c(64, 32, {box(10.5f, 4, 20, 10, kRed)});
  c.frame.clear_colour = {0, 0, 0, 0};
  const StageResult r = paint_all(c);
  EXPECT_EQ(bgra(c, 15, 8), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(bgra(c, 10, 8), (std::array<uint8_t, 4>{0, 0, 128, 128}));
  EXPECT_EQ(bgra(c, 30, 8), (std::array<uint8_t, 4>{0, 0, 128, 128}));
  EXPECT_EQ(bgra(c, 9, 8), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  // Interior runs: columns 11..29 on rows 4..13 (the top and bottom rows lie on whole edges).
  EXPECT_EQ(r.stats.run_px, 19u * 10u);
  // Edge pixels with colour: columns 10 and 30 on every row; column 9's centre is outside.
  EXPECT_EQ(r.stats.edge_px, 2u * 10u);
}

TEST(CpuShade, WholePixelBoxesLeaveTheRingAroundThemAsItWas) {
  // A box on whole pixels is binned one pixel wider on each side; those pixels lie half a
  // pixel or more outside it, so painting it must leave them as the background left them.
  struct Case {
    float x, y, w, h;
    Vec4 fill;
  };
  const Case cases[] = {
      {10, 4, 20, 10, kRed},                 // inside one tile
      {60, 20, 10, 20, kRed},                // across four tiles
      {-3, -2, 8, 6, kRed},                  // past the frame's top-left
      {120, 60, 20, 20, kRed},               // past its bottom-right
      {33, 9, 1, 1, {0.2f, 0.1f, 0, 0.4f}},  // one translucent pixel
      {40, 30, 0, 5, kRed},                  // no width
  };
  const Instance ground = box(0.3f, 0.3f, 127, 63, {0.1f, 0.2f, 0.05f, 0.5f});
  Canvas plain(128, 64, {ground});
  paint_all(plain);
  for (const Case& k : cases) {
    const Instance b = box(k.x, k.y, k.w, k.h, k.fill);
    Canvas c(128, 64, {ground, b});
    paint_all(c);
    for (int y = int(k.y) - 1; y <= int(k.y + k.h); ++y) {
      for (int x = int(k.x) - 1; x <= int(k.x + k.w); ++x) {
        if (x < 0 || y < 0 || x >= 128 || y >= 64) continue;
        const bool inside = x >= k.x && x < k.x + k.w && y >= k.y && y < k.y + k.h;
        if (inside) {
          if (k.fill.w >= 1.0f) EXPECT_EQ(bgra(c, x, y), (std::array<uint8_t, 4>{0, 0, 255, 255})) << x << "," << y;
          continue;
        }
        EXPECT_TRUE(is_clear(shade_colour(b, 0, uint32_t(x), uint32_t(y)))) << x << "," << y;
        EXPECT_EQ(bgra(c, x, y), bgra(plain, x, y)) << "box " << k.x << "," << k.y << " at " << x << "," << y;
      }
    }
  }
}

TEST(CpuShade, WholePixelBoxesUnderClipsAndLaterBoxes) {
  // Each pixel a whole-pixel box can reach is as one shaded pixel, clipped and blended over the
  // background, would be; under a later opaque box only the pixels it leaves are compared.
  struct Case {
    const char* what;
    Vec4 clip;
    EdgeFades fades;  // all zero: hard edges
    bool rounded;
    bool box_after;  // an opaque box over columns 24 and on, drawn after the box
  };
  const Vec4 open{0, 0, 128, 64}, cut{14.5f, 3, 26, 60};
  const Case cases[] = {
      {"inside its clip", open, {}, false, false},
      {"a clip cutting through its pixels", cut, {}, false, false},
      {"a clip with soft edges", {12, 6, 28, 60}, {4, 3, 0, 0}, false, false},
      {"a rounded clip on its edges", {10, 4, 30, 16}, {}, true, false},
      {"a later opaque box over its right part", open, {}, false, true},
  };
  const Instance ground = box(0.3f, 0.3f, 127, 63, {0.1f, 0.2f, 0.05f, 0.5f});
  Canvas plain(128, 64, {ground});
  paint_all(plain);
  for (const Vec4 fill : {kRed, Vec4{0.2f, 0.1f, 0, 0.4f}}) {
    for (const Case& k : cases) {
      Instance b = box(10, 4, 20, 12, fill);
      b.clip = k.clip;
      if (k.fades != EdgeFades{}) b.fade = pack_clip_fade(k.fades, k.clip, k.clip);
      if (k.rounded) b.fade.w = pack_clip_radii(b.clip, {6, 6, 6, 6});
      std::vector<Instance> stream{ground, b};
      if (k.box_after) stream.push_back(box(24, 0, 20, 64, {0, 0, 1, 1}));
      Canvas c(128, 64, stream);
      paint_all(c);
      const UnpackedClip clip = unpack_clip(b);
      for (uint32_t y = 3; y <= 16; ++y) {
        for (uint32_t x = 9; x <= 30; ++x) {
          if (k.box_after && x >= 24) continue;
          std::array<uint8_t, 4> want = bgra(plain, x, y);
          const Vec4 colour = shade_colour(b, 0, x, y);
          const float f = clip_alpha_cpu(clip, {float(x) + 0.5f, float(y) + 0.5f});
          if (!is_clear(colour) && f > 0.0f) blend_frame_pixel(want.data(), mul4(colour, f));
          EXPECT_EQ(bgra(c, x, y), want) << k.what << ", fill alpha " << fill.w << ", at " << x << "," << y;
        }
      }
    }
  }
}

TEST(CpuShade, GradientStops) {
  // A linear segment t0 open at 0.5 (stored 2.5), t1 = 1: t = 0.5 + q.x / 40.
  Instance seg = box(0, 0, 40, 4, {1, 0, 0, 1}, 11);
  seg.border = {0, 0, 1, 1};
  seg.params.x = 2.5f;
  seg.params.w = 1.0f;
  seg.uv = {1.0f / 40.0f, 0, 0, 0};
  Canvas c(64, 32, {seg});
  c.frame.clear_colour = {0, 0, 0, 0};
  paint_all(c);
  EXPECT_EQ(bgra(c, 10, 2), (std::array<uint8_t, 4>{0, 0, 0, 0})) << "t < t0 is left to the neighbour";
  EXPECT_EQ(bgra(c, 20, 2), (std::array<uint8_t, 4>{6, 0, 249, 255})) << "t = 0.5125: u = 0.025";
  EXPECT_EQ(bgra(c, 38, 2), (std::array<uint8_t, 4>{236, 0, 19, 255})) << "t = 0.9625: u = 0.925";
  // A degenerate segment switches from fill to border at t0 with no blend.
  seg.params.x = 0.5f;
  seg.params.w = 0.5f;
  Canvas d(64, 32, {seg});
  d.frame.clear_colour = {0, 0, 0, 0};
  paint_all(d);
  EXPECT_EQ(bgra(d, 19, 2), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(bgra(d, 20, 2), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

TEST(CpuShade, TrianglesSharingAnEdgePaintEachPixelOnce) {
  // Two half-transparent triangles tile a square: a pixel painted twice would be darker.
  Instance a = box(0, 0, 40, 30, {0.5f, 0, 0, 0.5f}, 6);
  a.radii = {4, 2, 36, 2};
  a.uv = {4, 28, 0, 0};
  a.params.x = 0;
  Instance b = a;
  b.radii = {36, 2, 36, 28};
  Canvas c(64, 32, {a, b});
  c.frame.clear_colour = {0, 0, 0, 1};
  paint_all(c);
  for (uint32_t y = 2; y < 28; ++y) {
    for (uint32_t x = 4; x < 36; ++x) ASSERT_EQ(bgra(c, x, y)[2], 128) << x << "," << y;
  }
}

TEST(CpuShade, TransparentAndClippedPixels) {
  Instance in = box(0, 0, 20, 20, kRed);
  in.clip = {0, 0, 10.0f, 20};
  Canvas c(64, 32, {in});
  c.tile(0);
  c.cx.current = 0;
  const UnpackedClip clip = unpack_clip(in);
  // A centre outside the clip: counted, not blended.
  cpu_shade_pixel(c.cx, in, 0, clip, 12, 5, INFINITY, -INFINITY);
  EXPECT_EQ(c.cx.stats.edge_px, 1u);
  EXPECT_EQ(c.at(12, 5)[2], 0);
  // A transparent colour: neither counted nor blended.
  cpu_shade_pixel(c.cx, in, 0, clip, 30, 5, INFINITY, -INFINITY);
  EXPECT_EQ(c.cx.stats.edge_px, 1u);
}

TEST(CpuShade, RingedGradientFillsItsInteriorWithFill) {
  Instance in = box(0, 0, 60, 30, {0, 1, 0, 1}, 4);
  in.params.x = 3;
  in.border = {1, 0, 0, 1};
  in.uv = {0, 0, 1, 1};
  Canvas c(64, 32, {in});
  paint_all(c);
  EXPECT_EQ(bgra(c, 30, 15), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(bgra(c, 30, 1), (std::array<uint8_t, 4>{13, 0, 242, 255})) << "the ring near its top: t = 0.05";
  EXPECT_GT(bgra(c, 30, 28)[0], 200) << "the ring's bottom colour";
}

TEST(CpuRaster, OddFrameSizes) {
  // 130 × 70: tile 8 covers x 128..130, y 64..70; painting it alone touches nothing else.
  Canvas c(130, 70, {box(0, 0, 130, 70, {0.5f, 0.5f, 0.5f, 0.5f})}, 7);
  c.frame.clear_colour = {1, 0, 0, 1};
  PaintThreads pool(1);
  const uint32_t only[] = {8};
  const StageResult r = *paint_dirty_tiles(pool, c.frame, c.bins, c.target(), only);
  EXPECT_EQ(r.stats.cleared_tiles, 1u);
  for (uint32_t y = 0; y < 70; ++y) {
    for (uint32_t x = 0; x < 130; ++x) {
      const bool inside = x >= 128 && y >= 64;
      ASSERT_EQ(c.at(x, y)[0] == 7, !inside) << x << "," << y;
    }
  }
  // (128, 128, 128, 128) over red: 255 × (1 − 128/255) + 128 saturates.
  EXPECT_EQ(bgra(c, 129, 69), (std::array<uint8_t, 4>{128, 128, 255, 255}));
}

TEST(CpuRaster, TargetsAreCheckedWithoutWrapping) {
  CpuFrame f;
  f.width = 10;
  f.height = 4;
  struct Case {
    size_t len, stride;
    uint32_t w, h;
    bool fits;
  };
  const Case cases[] = {
      {160, 40, 10, 4, true},   {160, 36, 10, 4, false},  // stride below width × 4
      {171, 44, 10, 4, false},  {172, 44, 10, 4, true},   // the last row needs only width × 4
      {160, 40, 11, 4, false},  {0, 40, 10, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(target_fits(f, {nullptr, c.len, c.stride, c.w, c.h}), c.fits) << c.len << " " << c.stride;
  }
  // 2^31 rows of 4 bytes would wrap to a small byte count in 32 bits.
  f.width = 1;
  f.height = 0x80000000u;
  EXPECT_FALSE(target_fits(f, {nullptr, 4096, 4, 1, 0x80000000u}));
  f.height = 0;
  EXPECT_TRUE(target_fits(f, {nullptr, 4, 4, 1, 0}));
  // The stage refuses a bad target and a tile outside the grid before painting.
  Canvas c(64, 32, {box(0, 0, 10, 10, kRed)}, 9);
  PaintThreads pool(1);
  FramePixels short_target = c.target();
  short_target.len -= 1;
  const uint32_t t0[] = {0};
  EXPECT_FALSE(paint_dirty_tiles(pool, c.frame, c.bins, short_target, t0).ok());
  const uint32_t t1[] = {1};
  EXPECT_FALSE(paint_dirty_tiles(pool, c.frame, c.bins, c.target(), t1).ok());
  EXPECT_EQ(c.px[0], 9);
}

// Rows a clear leaves out under opaque boxes are wholly painted over: whatever the target held,
// the frame is the one a whole clear gives.
TEST(CpuRaster, RowsLeftUnclearedAreWhollyPaintedOver) {
  std::vector<Instance> stream;
  for (int r = 0; r < 9; ++r) stream.push_back(box(0, float(r * 11), 150, 6 + float(r % 3) * 0.5f, {0.2f, 0.3f, 0.4f, 1}));
  stream.push_back(box(30, 5, 20, 60, {0.5f, 0, 0, 0.5f}));  // translucent, over some of them
  stream.push_back(box(-5, 40, 90, 30, {0, 0.4f, 0, 1}));     // opaque, across a tile's edge
  stream.push_back(box(100, 90, 50, 6, {0, 0, 0.4f, 1}));     // from inside a tile to the frame's edge
  Canvas whole(150, 100, stream), left_out(150, 100, stream);
  ASSERT_FALSE(left_out.bins.covered_rows.empty());
  whole.bins.covered_rows.clear();
  uint32_t seed = 7;
  for (uint8_t& p : left_out.px) p = uint8_t(seed = seed * 1103515245u + 12345u);
  PaintThreads pool(1);
  for (Canvas* c : {&whole, &left_out}) {
    ASSERT_TRUE(paint_dirty_tiles(pool, c->frame, c->bins, c->target(), all_tiles(c->bins)).ok());
  }
  EXPECT_EQ(left_out.px, whole.px);
  // A tile painted alone clears as the whole frame's row does.
  for (uint8_t& p : left_out.px) p = uint8_t(seed = seed * 1103515245u + 12345u);
  const std::vector<uint32_t> tiles = all_tiles(left_out.bins);
  for (uint32_t t : tiles) {
    const uint32_t one[] = {t};
    ASSERT_TRUE(paint_dirty_tiles(pool, left_out.frame, left_out.bins, left_out.target(), one).ok());
  }
  EXPECT_EQ(left_out.px, whole.px);
}

TEST(CpuRaster, CoveredTilesAreNotClearedAndKindsAreChecked) {
  Instance odd = box(0, 0, 64, 32, {0, 1, 0, 1});
  odd.params.y = 8.5f;
  Instance far = odd;
  far.params.y = 14;
  Canvas c(128, 32, {box(0, 0, 64, 32, {0.2f, 0.2f, 0.2f, 1}), odd, far}, 9);
  c.frame.clear_colour = {1, 1, 1, 1};
  const StageResult r = paint_all(c);
  EXPECT_EQ(r.stats.cleared_tiles, 1u) << "tile 0 is covered";
  EXPECT_EQ(bgra(c, 5, 5), (std::array<uint8_t, 4>{51, 51, 51, 255})) << "kinds 8.5 and 14 paint nothing";
  EXPECT_EQ(bgra(c, 100, 5), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(CpuRaster, PassRanges) {
  Canvas c(64, 32, {box(0, 0, 10, 10, kRed)}, 9);
  c.frame.clear_colour = {0, 0, 1, 1};
  LockedStats stats;
  TileJob job;
  job.frame = &c.frame;
  job.bins = &c.bins;
  job.pixels = c.target();
  const uint32_t tiles[] = {0};
  job.tiles = tiles;
  job.clear = clear_bytes(c.frame.clear_colour);
  job.from = job.to = 0;
  job.stats = &stats;
  cpu_raster_tile(job);
  EXPECT_EQ(bgra(c, 5, 5), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "an empty range still clears";
  job.next = 0;
  job.pass = 1;
  job.from = 0;
  job.to = 1;
  c.frame.clear_colour = {0, 1, 0, 1};
  job.clear = clear_bytes(c.frame.clear_colour);
  cpu_raster_tile(job);
  EXPECT_EQ(bgra(c, 5, 5), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(bgra(c, 30, 5), (std::array<uint8_t, 4>{255, 0, 0, 255})) << "a later pass clears nothing";
  EXPECT_EQ(stats.stats.cleared_tiles, 1u);
}

TEST(CpuRaster, OnlyFullyOpaqueBoxesOcclude) {
  // A translucent box under a later box: with fill.a 1 the hidden columns are skipped.
  for (float alpha : {1.0f, 0.999f}) {
    Canvas c(64, 32, {box(0, 0, 60, 20, {0, 0, 1, 0.5f}), box(10, 0, 20, 20, {1, 0, 0, alpha})});
    const StageResult r = paint_all(c);
    const uint64_t first_only = r.stats.run_px;
    if (alpha == 1.0f) {
      EXPECT_LT(first_only, 59u * 19u + 19u * 19u);
    } else {
      EXPECT_GT(first_only, 59u * 19u);
    }
  }
}

TEST(CpuRaster, ManyTilesAreEachPaintedOnce) {
  // 513 tiles are claimed sixteen at a time; every tile is cleared exactly once.
  for (uint32_t w : {64u * 16u, 64u * 19u}) {
    Canvas c(w, 32 * 27, {box(3, 3, 500, 300, {0, 0, 1, 0.5f})});
    const uint32_t tiles = c.bins.cols * c.bins.rows;
    const StageResult r = paint_all(c, 6);
    EXPECT_EQ(r.stats.cleared_tiles, tiles);
    EXPECT_EQ(r.threads, std::min<uint64_t>(6, tiles / 24 + 1));
  }
}

TEST(CpuPool, SingleThreadRunsOnTheCaller) {
  PaintThreads pool(1);
  EXPECT_EQ(pool.worker_count(), 0u);
  std::thread::id who;
  pool.run(5, [&] { who = std::this_thread::get_id(); });
  EXPECT_EQ(who, std::this_thread::get_id());
  PaintThreads none(0);
  EXPECT_EQ(none.worker_count(), 0u);
}

TEST(CpuPool, LowestWorkersJoinEachJobOnce) {
  PaintThreads pool(6);
  ASSERT_EQ(pool.worker_count(), 5u);
  for (uint64_t want : {1u, 3u, 9u, 0u}) {
    std::mutex m;
    std::multiset<std::string> names;
    pool.run(want, [&] {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      std::lock_guard<std::mutex> g(m);
      names.insert(name);
    });
    const uint64_t h = std::min<uint64_t>(want, 5);
    EXPECT_EQ(names.size(), h + 1) << want;
    for (uint64_t i = 1; i <= h; ++i) EXPECT_EQ(names.count("zarn-paint-" + std::to_string(i)), 1u) << want;
  }
  EXPECT_EQ(painting_thread_name(3), "zarn-cpu-paint-3");
}

TEST(CpuPool, JobsShareAnAtomicCounterAndNestedJobsRunInline) {
  PaintThreads pool(4);
  std::atomic<uint32_t> next{0};
  std::vector<int> done(1000, 0);
  std::atomic<int> nested{0};
  pool.run(3, [&] {
    for (uint32_t k = next.fetch_add(1); k < done.size(); k = next.fetch_add(1)) done[k] += 1;
    // Posting from inside a job runs it right here rather than waiting on the busy pool.
    pool.run(2, [&] { nested.fetch_add(1); });
  });
  for (int d : done) ASSERT_EQ(d, 1);
  EXPECT_EQ(nested.load(), 4);
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_raster_test
