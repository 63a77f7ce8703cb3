#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "cpu_test_util.h"
#include "zarn/src/render/cpu_boot/bin.h"

namespace zarn::cpu_boot::cpu_bin_test {
namespace {

using test::box;

const Vec4 kRed{1, 0, 0, 1};

std::vector<uint32_t> items(const TileBins& b, uint32_t t) {
  const auto s = tile_instances(b, t);
  return {s.begin(), s.end()};
}

Instance begin_scope(float opacity) {
  Instance in = box(0, 0, 100, 60, {0, 0, 0, opacity}, 8);
  in.params.w = 0;  // 1 would mark a cache claim
  return in;
}
Instance end_scope() {
  Instance in;
  in.params.y = 9;
  return in;
}

TEST(CpuBin, TileGrid) {
  struct Case {
    uint32_t w, h, cols, rows;
  };
  const Case cases[] = {{130, 70, 3, 3}, {64, 32, 1, 1}, {65, 33, 2, 2}, {0, 0, 0, 0}, {0, 50, 0, 2}, {1, 1, 1, 1}};
  for (const Case& c : cases) {
    const TileBins b = bin_instances({}, c.w, c.h);
    EXPECT_EQ(b.cols, c.cols) << c.w;
    EXPECT_EQ(b.rows, c.rows) << c.h;
    EXPECT_EQ(b.tile_starts.size(), size_t{c.cols} * c.rows + 1);
  }
}

TEST(CpuBin, PixelBounds) {
  struct Case {
    Instance in;
    IRect bounds;
  };
  Instance clipped = box(10, 10, 30, 10, kRed);
  clipped.clip = {-1e6f, -1e6f, 20, 1e6f};
  Instance soft = box(10, 10, 10, 10, kRed);
  soft.params.z = 2;  // grows by 2 × 2 + 1
  Instance shadow = box(10, 10, 10, 10, kRed, 1);
  shadow.params.z = 2;  // grows by 3 × 2 + 1
  Instance band = box(0, 0, 100, 100, kRed);
  band.uv = {0, 0, -10, 100};  // the left band: x in [0, 10]
  Instance slot = box(0, 0, 50, 50, kRed, 12);
  Instance end = end_scope();
  Instance outside = box(-50, -50, 20, 20, kRed);
  const Case cases[] = {
      {box(10.2f, 3, 5, 2, kRed), {9, 2, 16, 6}},
      {clipped, {9, 9, 21, 21}},
      {soft, {5, 5, 25, 25}},
      {shadow, {3, 3, 27, 27}},
      {band, {0, 0, 10, 100}},
      {slot, {}},
      {end, {}},
      {outside, {}},
  };
  for (const Case& c : cases) {
    const TileBins b = bin_instances(std::span<const Instance>(&c.in, 1), 200, 100);
    EXPECT_EQ(b.bounds[0], c.bounds) << c.in.params.y << " " << c.in.rect.x;
  }
}

// Binning rounds by truncation and compares without the library: the same whole pixels as
// std::floor, std::ceil, std::fmax and std::fmin for every kind of value (zero signs aside).
TEST(CpuBin, WholePixelRoundingMatchesTheLibrary) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {0.0f,  -0.0f,     0.3f,       -0.3f,       0.5f,       -0.5f,       1.0f,       -1.0f,
                          2.5f,  -2.5f,     1e-30f,     -1e-30f,     4194303.5f, -4194303.5f, 8388607.0f, -8388607.0f,
                          8388608.0f, -8388609.0f, 1e20f, -1e20f, inf, -inf, nan};
  auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (const float v : values) {
    EXPECT_TRUE(same(floor_px(v), std::floor(v))) << v;
    EXPECT_TRUE(same(ceil_px(v), std::ceil(v))) << v;
    for (const float w : values) {
      EXPECT_TRUE(same(max_num(v, w), std::fmax(v, w))) << v << " " << w;
      EXPECT_TRUE(same(min_num(v, w), std::fmin(v, w))) << v << " " << w;
    }
  }
  // A clip edge that is not a number is ignored.
  Instance in = box(10, 10, 30, 10, kRed);
  in.clip = {nan, nan, 20, nan};
  const TileBins b = bin_instances(std::span<const Instance>(&in, 1), 200, 100);
  EXPECT_EQ(b.bounds[0], (IRect{9, 9, 21, 21}));
}

// The bounds of awkward edges (halves, huge, infinite, not numbers, beyond the frame) are the
// whole pixels the rounding helpers give one edge at a time.
TEST(CpuBin, BoundsOfAwkwardEdgesAreTheOneByOneRounding) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float edges[] = {-0.5f, 0.5f, 2.5f, 63.5f, 150.25f, -1e9f, 3e9f, 1e20f, -inf, inf, nan};
  auto whole = [](float v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483647.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
  };
  for (const float a : edges) {
    for (const float b : edges) {
      // A box (grown by one pixel) at a with size b, clipped to [b, a] on x and [a, b] on y.
      Instance in = box(a, a, b, b, kRed);
      in.clip = {b, a, a, b};
      const float lo = in.rect.x - 1.0f, hi = in.rect.x + in.rect.z + 1.0f;
      const float x0 = max_num(max_num(ceil_px(lo - 0.5f), floor_px(in.clip.x - 0.5f)), 0.0f);
      const float y0 = max_num(max_num(ceil_px(lo - 0.5f), floor_px(in.clip.y - 0.5f)), 0.0f);
      const float x1 = min_num(min_num(ceil_px(hi - 0.5f), ceil_px(in.clip.z + 0.5f)), 200.0f);
      const float y1 = min_num(min_num(ceil_px(hi - 0.5f), ceil_px(in.clip.w + 0.5f)), 100.0f);
      IRect want{whole(x0), whole(y0), whole(x1), whole(y1)};
      if (want.empty()) want = {};
      const TileBins got = bin_instances(std::span<const Instance>(&in, 1), 200, 100);
      EXPECT_EQ(got.bounds[0], want) << a << " " << b;
    }
  }
}

// The whole pixels an unturned glyph (no growth) or a box (one pixel) can touch, the rounding
// helpers' one edge at a time, as BoundsOfAwkwardEdgesAreTheOneByOneRounding has them.
IRect one_by_one(const Instance& in, float w, float h) {
  auto whole = [](float v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483647.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
  };
  const float g = in.params.y == 2 ? 0.0f : 1.0f;
  const float x0 = max_num(max_num(ceil_px(in.rect.x - g - 0.5f), floor_px(in.clip.x - 0.5f)), 0.0f);
  const float y0 = max_num(max_num(ceil_px(in.rect.y - g - 0.5f), floor_px(in.clip.y - 0.5f)), 0.0f);
  const float x1 = min_num(min_num(ceil_px(in.rect.x + in.rect.z + g - 0.5f), ceil_px(in.clip.z + 0.5f)), w);
  const float y1 = min_num(min_num(ceil_px(in.rect.y + in.rect.w + g - 0.5f), ceil_px(in.clip.w + 0.5f)), h);
  const IRect r{whole(x0), whole(y0), whole(x1), whole(y1)};
  return r.empty() ? IRect{} : r;
}

// Glyphs one after another, sharing their clip or not, with awkward edges: each one's bounds are
// its own, whatever clip the glyph before it had.
TEST(CpuBin, GlyphsInAStreamTakeTheirOwnClip) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float edges[] = {-0.5f, 0.5f, 2.5f, 63.5f, 150.25f, -1e9f, 3e9f, -inf, inf, nan};
  const Vec4 clips[] = {kUnboundedClip, {10, 5, 60, 40}, {nan, 3.5f, inf, 1e20f}, {10, 5, 60, 40}, {-inf, -inf, 0.2f, 90}};
  std::vector<Instance> stream;
  for (const float a : edges) {
    for (const float b : edges) {
      for (const Vec4& clip : clips) {
        Instance in = box(a, b, b - a, 12.5f, kRed, 2);
        in.clip = clip;
        stream.push_back(in);
        if (stream.size() % 7 == 0) stream.push_back(box(a, a, b, b, kRed));  // a box between glyphs
      }
    }
  }
  // Frames below and past 2^24 pixels a side.
  const uint32_t sizes[][2] = {{200, 100}, {50000000, 32}};
  for (const auto& size : sizes) {
    const TileBins got = bin_instances(stream, size[0], size[1]);
    for (size_t k = 0; k < stream.size(); ++k) {
      const Instance& in = stream[k];
      EXPECT_EQ(got.bounds[k], one_by_one(in, float(size[0]), float(size[1])))
          << k << ": " << in.rect.x << " " << in.rect.y << " " << in.rect.z << " clip " << in.clip.x;
    }
  }
}

// Every tile lists, in stream order, each instance its bounds meet but for those a later opaque
// box holds the tile under, in streams of glyphs in one tile and in several, with such boxes
// first, in the middle, at the end or nowhere.
TEST(CpuBin, TileListsAreTheInstancesEachTileMeets) {
  uint32_t seed = 12345;
  auto next = [&](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  std::vector<Instance> glyphs;
  for (int i = 0; i < 400; ++i) {
    Instance g = box(float(next(2100)) / 10.0f - 5, float(next(1100)) / 10.0f - 5, float(next(200)) / 10.0f,
                     float(next(200)) / 10.0f, kRed, 2);
    if (i % 5 == 0) g.clip = {0, 0, float(next(200)), float(next(100))};
    glyphs.push_back(g);
  }
  struct Case {
    const char* name;
    std::vector<size_t> at;  // where opaque boxes go
  };
  const Case cases[] = {{"none", {}}, {"first", {0}}, {"middle", {150}}, {"two", {40, 300}}, {"last", {400}}};
  const uint32_t w = 200, h = 100;
  for (const Case& c : cases) {
    std::vector<Instance> stream;
    for (size_t i = 0; i <= glyphs.size(); ++i) {
      for (const size_t at : c.at) {
        if (at == i) stream.push_back(box(float(at % 3) * 10, 0, 200 - float(at % 3) * 10, 100, {0, 0, 1, 1}));
      }
      if (i < glyphs.size()) stream.push_back(glyphs[i]);
    }
    const TileBins b = bin_instances(stream, w, h);
    uint64_t hidden = 0;
    for (uint32_t t = 0; t < b.cols * b.rows; ++t) {
      const int32_t tx0 = int32_t(t % b.cols) * 64, ty0 = int32_t(t / b.cols) * 32;
      const int32_t tx1 = std::min<int32_t>(w, tx0 + 64), ty1 = std::min<int32_t>(h, ty0 + 32);
      std::vector<uint32_t> want;
      for (uint32_t k = 0; k < stream.size(); ++k) {
        const IRect& r = b.bounds[k];
        if (r.empty() || r.x1 <= tx0 || r.x0 >= tx1 || r.y1 <= ty0 || r.y0 >= ty1) continue;
        bool under = false;
        for (uint32_t j = k + 1; j < stream.size() && !under; ++j) {
          const Vec4& o = stream[j].rect;
          // Only a whole tile is ever held: those at the frame's right and bottom edges are not.
          under = stream[j].params.y == 0 && o.x <= float(tx0) && o.y <= float(ty0) &&
                  o.x + o.z >= float(tx0 + 64) && o.y + o.w >= float(ty0 + 32);
        }
        if (under) {
          ++hidden;
        } else {
          want.push_back(k);
        }
      }
      EXPECT_EQ(items(b, t), want) << c.name << " tile " << t;
    }
    EXPECT_EQ(b.culled, hidden) << c.name;
  }
}

TEST(CpuBin, ScopeModes) {
  struct Case {
    const char* name;
    std::vector<Instance> stream;
    ScopeMode mode;
  };
  Instance clip_begin = begin_scope(1);
  clip_begin.clip = {0, 0, 50, 50};
  Instance hole_begin = begin_scope(1);
  hole_begin.radii = {20, 20, 5, 10};
  Instance additive = begin_scope(1);
  additive.params.x = 1;
  const Instance child = box(5, 5, 20, 20, kRed);
  const Case cases[] = {
      {"opaque plain", {begin_scope(1), child, end_scope()}, ScopeMode::Dissolved},
      {"half opacity", {begin_scope(0.5f), child, end_scope()}, ScopeMode::Isolated},
      {"invisible", {begin_scope(0), child, end_scope()}, ScopeMode::Culled},
      {"clipped", {clip_begin, child, end_scope()}, ScopeMode::Isolated},
      {"hole", {hole_begin, child, end_scope()}, ScopeMode::Isolated},
      {"never ended", {begin_scope(0.5f), child}, ScopeMode::Culled},
  };
  for (const Case& c : cases) {
    const TileBins b = bin_instances(c.stream, 200, 100);
    ASSERT_EQ(b.scopes.size(), 1u) << c.name;
    EXPECT_EQ(b.scopes[0].mode, c.mode) << c.name;
    const bool shown = c.mode != ScopeMode::Culled;
    EXPECT_EQ(!b.bounds[1].empty(), shown) << c.name;
    EXPECT_EQ(b.owner_scope[1], c.mode == ScopeMode::Isolated ? 0 : -1) << c.name;
    if (c.mode == ScopeMode::Dissolved) {
      EXPECT_TRUE(b.bounds[0].empty());
      EXPECT_TRUE(b.bounds[2].empty());
    }
    if (c.mode == ScopeMode::Isolated) {
      EXPECT_EQ(b.bounds[0], b.bounds[2]) << "the end reaches every tile of the layer";
      const IRect want = c.stream[0].clip == kUnboundedClip ? IRect{0, 0, 100, 60} : IRect{0, 0, 50, 50};
      EXPECT_EQ(b.scopes[0].bounds, want) << c.name;
    }
  }
  // A scope inside an additive scope is never dissolved; its children are cut to the layer.
  const std::vector<Instance> nested = {additive, begin_scope(1), box(90, 50, 30, 30, kRed), end_scope(), end_scope()};
  const TileBins b = bin_instances(nested, 200, 100);
  EXPECT_EQ(b.scopes[0].mode, ScopeMode::Isolated);
  EXPECT_EQ(b.scopes[1].mode, ScopeMode::Isolated);
  EXPECT_EQ(b.scopes[0].additive, 1);
  EXPECT_EQ(b.scope_of.at(3), 1u);
  EXPECT_EQ(b.owner_scope[2], 1);
  // The outer layer grows to hold the inner one: 100 × 60 and the child's 121 × 81 reach.
  EXPECT_EQ(b.scopes[0].bounds, (IRect{0, 0, 121, 81}));
}

TEST(CpuBin, Backdrops) {
  Instance blur = box(40, 40, 50, 30, {0, 0, 0, 1}, 13);
  blur.params.x = 10;
  TileBins b = bin_instances(std::span<const Instance>(&blur, 1), 300, 200);
  ASSERT_EQ(b.backdrops.size(), 1u);
  const BackdropPlan& p = b.backdrops[0];
  EXPECT_EQ(p.level, 3u);
  EXPECT_EQ(p.region, (Vec4{8, 8, 122, 102}));  // margin 10 × 3 + 2
  EXPECT_EQ(p.origin_x, 0.0f);                  // texel size 16
  EXPECT_NEAR(p.mix, (100 - 92.5444) / (380.6401 - 92.5444), 1e-5);
  EXPECT_EQ(p.work_w, 64u);
  EXPECT_EQ(b.bounds[0], (IRect{40, 40, 90, 70}));
  EXPECT_EQ(b.backdrop_tiles[0], 1);
  EXPECT_EQ(b.backdrop_tiles[1 * b.cols + 1], 1);
  EXPECT_EQ(b.backdrop_tiles[2], 0);
  blur.params.x = 200;
  b = bin_instances(std::span<const Instance>(&blur, 1), 300, 200);
  EXPECT_EQ(b.backdrops[0].level, 6u);
  EXPECT_EQ(b.backdrops[0].mix, 1.0f);
  EXPECT_EQ(b.backdrops[0].region, (Vec4{0, 0, 300, 200}));
}

TEST(CpuBin, OpaqueBoxesHideWhatLiesUnder) {
  const std::vector<Instance> stream = {
      box(0, 0, 200, 100, {0, 0, 1, 1}),           // 0: hidden where 1 covers a tile
      box(10, 10, 20, 20, kRed),                   // 1: hidden too, inside tile 0
      box(0, 0, 129, 65, kRed),                    // 2: covers tiles 0 and 1 of the first row only
      box(5, 5, 10, 10, {0, 1, 0, 0.5f}),          // 3: drawn after: kept
      box(150, 0, 10, 10, {0, 1, 0, 0.999f}),      // 4: not opaque
  };
  const TileBins b = bin_instances(stream, 200, 100);
  EXPECT_EQ(items(b, 0), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(items(b, 1), (std::vector<uint32_t>{2}));
  EXPECT_EQ(items(b, 2), (std::vector<uint32_t>{0, 2, 4})) << "column 2 is not wholly inside box 2";
  EXPECT_EQ(b.tile_covered[0], 1);
  EXPECT_EQ(b.tile_covered[1], 1);
  EXPECT_EQ(b.tile_covered[3], 0) << "the partial last column";
  EXPECT_EQ(b.tile_covered[4], 1);
  EXPECT_EQ(b.tile_covered[10], 1) << "box 0 alone covers tile (2, 2)";
  EXPECT_EQ(items(b, 10), (std::vector<uint32_t>{0, 2})) << "box 2 reaches row 2 (y < 66)";
  // Box 0 under box 2 in tiles 0, 1, 4 and 5, and box 1 in tile 0.
  EXPECT_EQ(b.culled, 5u);
}

TEST(CpuBin, PartialTilesAndBackdropsAreNeverCovered) {
  std::vector<Instance> stream = {box(0, 0, 130, 70, kRed)};
  TileBins b = bin_instances(stream, 130, 70);
  EXPECT_EQ(b.tile_covered, (std::vector<uint8_t>{1, 1, 0, 1, 1, 0, 0, 0, 0}));
  Instance blur = box(0, 0, 10, 10, {0, 0, 0, 1}, 13);
  blur.params.x = 2;
  stream = {box(0, 0, 5, 5, kRed), blur, box(0, 0, 200, 100, kRed)};
  b = bin_instances(stream, 200, 100);
  EXPECT_EQ(b.tile_covered[0], 0);
  EXPECT_EQ(items(b, 0), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(b.tile_covered[2], 1);
}

TEST(CpuBin, RowsUnderAnOpaqueSquareBoxAreMarkedInEachTileItSpans) {
  Instance rounded = box(0, 60, 200, 4, kRed);
  rounded.radii = {2, 2, 2, 2};
  const std::vector<Instance> stream = {
      box(0, 20, 200, 20, kRed),               // 0: rows 20 to 39, every column
      box(70, 8, 130, 4, kRed),                // 1: in none of its tiles from edge to edge
      box(0, 44, 200, 4, {0, 0, 0.5f, 0.5f}),  // 2: not opaque
      rounded,                                 // 3: rounded corners: left alone
      box(0, 80.5f, 200, 8, kRed),             // 4: rows 81 to 87, its half-covered edges left out
  };
  const TileBins b = bin_instances(stream, 200, 100);
  ASSERT_EQ(b.covered_rows.size(), b.tile_covered.size());
  const uint32_t top = 0xfff00000u, bottom = 0xffu, edge_rows = 0x00fe0000u;  // rows 20–31, 32–39, 81–87
  EXPECT_EQ(b.covered_rows[2], top | 0xf00u) << "box 1 covers rows 8 to 11 of columns 2 and 3";
  EXPECT_EQ(b.covered_rows[3], top | 0xf00u);
  // The last column's tiles end at the frame's edge: their rows are covered to there.
  for (uint32_t col = 0; col < b.cols; ++col) {
    if (col < 2) EXPECT_EQ(b.covered_rows[col], top) << col;
    EXPECT_EQ(b.covered_rows[b.cols + col], bottom) << col;
    EXPECT_EQ(b.covered_rows[2 * b.cols + col], edge_rows) << col;
    EXPECT_EQ(b.covered_rows[3 * b.cols + col], 0u) << col;
  }
  std::vector<Instance> blur_too = stream;
  Instance blur = box(0, 0, 10, 10, {0, 0, 0, 1}, 13);
  blur.params.x = 2;
  blur_too.push_back(blur);
  EXPECT_TRUE(bin_instances(blur_too, 200, 100).covered_rows.empty()) << "a frame with a backdrop clears whole";
}

}  // namespace
}  // namespace zarn::cpu_boot::cpu_bin_test
