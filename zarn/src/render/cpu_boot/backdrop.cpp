#include "zarn/src/render/cpu_boot/backdrop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <string>

#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/clock.h"
#include "zarn/src/render/cpu_boot/coverage.h"

namespace zarn::cpu_boot {
namespace {

// One level of the pyramid: w × h texels, zero where its step did not reach.
struct Level {
  uint32_t w = 0, h = 0;
  std::vector<Vec4> px;
  const Vec4& at(uint32_t x, uint32_t y) const { return px[size_t{y} * w + x]; }
};

// The frame as a blur source: the window around the region converted once, anything else
// read from the pixels directly.
struct FrameSource {
  const FramePixels* pixels = nullptr;
  uint32_t w = 0, h = 0;
  uint32_t wx0 = 0, wy0 = 0, ww = 0, wh = 0;
  std::vector<Vec4> window;

  static Vec4 convert(const uint8_t* p) {
    return {static_cast<float>(p[2]) / 255.0f, static_cast<float>(p[1]) / 255.0f, static_cast<float>(p[0]) / 255.0f,
            static_cast<float>(p[3]) / 255.0f};
  }
  Vec4 read(uint32_t x, uint32_t y) const {
    return convert(pixels->pixels + uint64_t{y} * pixels->stride + uint64_t{x} * 4);
  }
  Vec4 at(uint32_t x, uint32_t y) const {
    if (x >= wx0 && y >= wy0 && x - wx0 < ww && y - wy0 < wh) return window[size_t{y - wy0} * ww + (x - wx0)];
    return read(x, y);
  }
};

// The bilinear taps of one position on one axis of a source n texels long.
struct Tap {
  uint32_t i0 = 0, i1 = 0;
  float f = 0;
};

Tap tap_at(float pos, float lo, float hi, uint32_t n) {
  const float a = clampf(pos, lo, hi) * static_cast<float>(n) - 0.5f;
  const float fl = std::floor(a);
  const float last = static_cast<float>(n - 1);
  return {sat_u32(clampf(fl, 0.0f, last)), sat_u32(clampf(fl + 1.0f, 0.0f, last)), a - fl};
}

template <class Source>
Vec4 bilinear(const Source& s, const Tap& tx, const Tap& ty) {
  const Vec4 top = add4(mul4(s.at(tx.i0, ty.i0), 1.0f - tx.f), mul4(s.at(tx.i1, ty.i0), tx.f));
  const Vec4 bottom = add4(mul4(s.at(tx.i0, ty.i1), 1.0f - tx.f), mul4(s.at(tx.i1, ty.i1), tx.f));
  return add4(mul4(top, 1.0f - ty.f), mul4(bottom, ty.f));
}

// The footprint of target level j on one axis: texels near [lo, hi) frame pixels.
void footprint(float lo, float hi, float origin, uint32_t j, uint32_t n, uint32_t& first, uint32_t& end) {
  const float z = std::ldexp(1.0f, static_cast<int>(j) + 1);
  const float last = static_cast<float>(n - 1);
  first = sat_u32(std::min(last, std::max(std::floor((lo - origin) / z) - 2.0f, 0.0f)));
  end = std::max(sat_u32(std::min(static_cast<float>(n), std::ceil((hi - origin) / z) + 2.0f)), first + 1);
}

// Region and mapping of a source in normalised coordinates: a target position u becomes
// u × scale + offset, then each tap is clamped to [lo, hi].
struct AxisMap {
  float scale = 1, offset = 0, lo = 0, hi = 1;
};

struct StepShape {
  AxisMap mx, my;
  uint32_t src_w = 0, src_h = 0;
  uint32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;  // target footprint
};

// Taps for offsets -n..n (in source texels) of every footprint column or row.
std::vector<Tap> tap_table(const AxisMap& m, uint32_t src_n, uint32_t dst_n, uint32_t first, uint32_t end, int n) {
  const int count = 2 * n + 1;
  std::vector<Tap> t(size_t{end - first} * count);
  const float step = 1.0f / static_cast<float>(src_n);
  for (uint32_t i = first; i < end; ++i) {
    const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(dst_n);
    const float p = u * m.scale + m.offset;
    for (int d = -n; d <= n; ++d) {
      t[size_t{i - first} * count + size_t(d + n)] = tap_at(p + step * static_cast<float>(d), m.lo, m.hi, src_n);
    }
  }
  return t;
}

void store(Vec4& dst, const Vec4& v, uint8_t rounding) { dst = quantize_half(v, rounding); }

// Runs fn(row) for the target rows [r0, r1) on every worker.
template <class F>
void each_row(PaintThreads& pool, uint32_t r0, uint32_t r1, F&& fn) {
  std::atomic<uint32_t> next{r0};
  const std::function<void()> job = [&] {
    for (;;) {
      const uint32_t y = next.fetch_add(1);
      if (y >= r1) return;
      fn(y);
    }
  };
  pool.run(pool.worker_count(), job);
}

template <class Source>
void down_step(PaintThreads& pool, const Source& src, const StepShape& s, Level& dst, uint8_t rounding) {
  const std::vector<Tap> cols = tap_table(s.mx, s.src_w, dst.w, s.c0, s.c1, 2);
  const std::vector<Tap> rows = tap_table(s.my, s.src_h, dst.h, s.r0, s.r1, 2);
  each_row(pool, s.r0, s.r1, [&](uint32_t y) {
    const Tap* ty = &rows[size_t{y - s.r0} * 5];
    for (uint32_t x = s.c0; x < s.c1; ++x) {
      const Tap* tx = &cols[size_t{x - s.c0} * 5];
      // Offsets -2..2 sit at 0..4.
      auto at = [&](int dx, int dy) { return bilinear(src, tx[dx + 2], ty[dy + 2]); };
      const Vec4 a = at(-2, -2), b = at(0, -2), c = at(2, -2), d = at(-1, -1), e = at(1, -1), f = at(-2, 0),
                 g = at(0, 0), h = at(2, 0), i = at(-1, 1), j = at(1, 1), k = at(-2, 2), l = at(0, 2),
                 m = at(2, 2);
      const Vec4 inner = add4(add4(add4(d, e), i), j);
      const Vec4 outer = add4(add4(add4(add4(add4(add4(a, b), g), f), add4(add4(add4(b, c), h), g)),
                                   add4(add4(add4(f, g), l), k)),
                              add4(add4(add4(g, h), m), l));
      store(dst.px[size_t{y} * dst.w + x], add4(mul4(inner, 0.125f), mul4(outer, 0.03125f)), rounding);
    }
  });
}

void up_step(PaintThreads& pool, const Level& coarse, const Level& fine, const StepShape& s, float weight,
             Level& dst, uint8_t rounding) {
  const std::vector<Tap> cols = tap_table(s.mx, coarse.w, dst.w, s.c0, s.c1, 1);
  const std::vector<Tap> rows = tap_table(s.my, coarse.h, dst.h, s.r0, s.r1, 1);
  const std::vector<Tap> fine_cols = tap_table(s.mx, fine.w, dst.w, s.c0, s.c1, 0);
  const std::vector<Tap> fine_rows = tap_table(s.my, fine.h, dst.h, s.r0, s.r1, 0);
  each_row(pool, s.r0, s.r1, [&](uint32_t y) {
    const Tap* ty = &rows[size_t{y - s.r0} * 3];
    for (uint32_t x = s.c0; x < s.c1; ++x) {
      const Tap* tx = &cols[size_t{x - s.c0} * 3];
      auto C = [&](int dx, int dy) { return bilinear(coarse, tx[dx + 1], ty[dy + 1]); };
      const Vec4 cross = add4(add4(add4(C(1, 0), C(-1, 0)), C(0, 1)), C(0, -1));
      Vec4 sum = add4(mul4(C(0, 0), 4.0f), mul4(cross, 2.0f));
      sum = add4(add4(add4(add4(sum, C(1, 1)), C(-1, -1)), C(1, -1)), C(-1, 1));
      const Vec4 tent = mul4(sum, 1.0f / 16.0f);
      Vec4 out;
      if (weight == 1.0f) {
        out = add4(tent, Vec4{});
      } else {
        const Vec4 f = bilinear(fine, fine_cols[x - s.c0], fine_rows[y - s.r0]);
        out = add4(mul4(tent, weight), mul4(f, 1.0f - weight));
      }
      store(dst.px[size_t{y} * dst.w + x], out, rounding);
    }
  });
}

}  // namespace

BackdropResult blur_backdrop(const BackdropPlan& plan, uint32_t width, uint32_t height, const FramePixels& pixels,
                             uint8_t rounding, PaintThreads& pool) {
  const float x0 = plan.region.x, y0 = plan.region.y, x1 = plan.region.z, y1 = plan.region.w;
  const float ox = plan.origin_x, oy = plan.origin_y;
  const uint32_t W0 = plan.work_w, H0 = plan.work_h;
  const uint32_t L = static_cast<uint32_t>(std::clamp<uint64_t>(plan.level, 1, 6));
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  const float span_x = 2.0f * static_cast<float>(W0), span_y = 2.0f * static_cast<float>(H0);

  FrameSource frame;
  frame.pixels = &pixels;
  frame.w = width;
  frame.h = height;
  frame.wx0 = sat_u32(std::max(std::floor(x0) - 1.0f, 0.0f));
  frame.wy0 = sat_u32(std::max(std::floor(y0) - 1.0f, 0.0f));
  const uint32_t wx1 = std::min(width, sat_u32(std::ceil(x1) + 1.0f));
  const uint32_t wy1 = std::min(height, sat_u32(std::ceil(y1) + 1.0f));
  frame.ww = wx1 > frame.wx0 ? wx1 - frame.wx0 : 0;
  frame.wh = wy1 > frame.wy0 ? wy1 - frame.wy0 : 0;
  frame.window.resize(size_t{frame.ww} * frame.wh);
  for (uint32_t y = 0; y < frame.wh; ++y) {
    for (uint32_t x = 0; x < frame.ww; ++x) frame.window[size_t{y} * frame.ww + x] = frame.read(frame.wx0 + x, frame.wy0 + y);
  }

  std::vector<Level> down(L + 1);
  for (uint32_t k = 0; k <= L; ++k) {
    down[k].w = std::max(1u, W0 >> k);
    down[k].h = std::max(1u, H0 >> k);
    down[k].px.assign(size_t{down[k].w} * down[k].h, Vec4{});
  }
  // The region in a level's normalised coordinates.
  const AxisMap level_x{1.0f, 0.0f, (x0 - ox) / span_x, (x1 - ox) / span_x};
  const AxisMap level_y{1.0f, 0.0f, (y0 - oy) / span_y, (y1 - oy) / span_y};
  auto shape_for = [&](uint32_t j, const AxisMap& mx, const AxisMap& my, uint32_t sw, uint32_t sh) {
    StepShape s{mx, my, sw, sh};
    footprint(x0, x1, ox, j, down[j].w, s.c0, s.c1);
    footprint(y0, y1, oy, j, down[j].h, s.r0, s.r1);
    return s;
  };

  const AxisMap frame_x{span_x / fw, ox / fw, x0 / fw, x1 / fw};
  const AxisMap frame_y{span_y / fh, oy / fh, y0 / fh, y1 / fh};
  down_step(pool, frame, shape_for(0, frame_x, frame_y, width, height), down[0], rounding);
  for (uint32_t k = 1; k <= L; ++k) {
    down_step(pool, down[k - 1], shape_for(k, level_x, level_y, down[k - 1].w, down[k - 1].h), down[k], rounding);
  }

  Level coarse = std::move(down[L]);
  for (uint32_t k = L; k >= 1; --k) {
    Level out;
    out.w = down[k - 1].w;
    out.h = down[k - 1].h;
    out.px.assign(size_t{out.w} * out.h, Vec4{});
    up_step(pool, coarse, down[k - 1], shape_for(k - 1, level_x, level_y, coarse.w, coarse.h),
            k == L ? plan.mix : 1.0f, out, rounding);
    coarse = std::move(out);
  }

  BackdropResult r;
  r.present = true;
  r.width = coarse.w;
  r.height = coarse.h;
  r.pixels = std::move(coarse.px);
  r.origin_x = ox;
  r.origin_y = oy;
  r.size_x = span_x;
  r.size_y = span_y;
  return r;
}

void paint_backdrop(RasterContext& cx, const Instance& in, const PixelBounds& r, const UnpackedClip& clip) {
  const std::vector<BackdropPlan>& plans = cx.bins->backdrops;
  size_t j = 0;
  while (j < plans.size() && plans[j].instance != cx.current) ++j;
  if (j == plans.size() || j >= cx.backdrops.size() || !cx.backdrops[j].present) return;
  const BackdropResult& b = cx.backdrops[j];
  if (b.width == 0 || b.height == 0) return;
  const V2 half{in.rect.z / 2.0f, in.rect.w / 2.0f};
  const V2 centre{in.rect.x + half.x, in.rect.y + half.y};
  const float last_x = static_cast<float>(b.width - 1), last_y = static_cast<float>(b.height - 1);
  auto at = [&](uint32_t x, uint32_t y) -> const Vec4& { return b.pixels[size_t{y} * b.width + x]; };
  for (uint32_t y = r.y0; y < r.y1; ++y) {
    for (uint32_t x = r.x0; x < r.x1; ++x) {
      const V2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      const float cov = clampf(0.5f - sd_rounded({p.x - centre.x, p.y - centre.y}, half, in.radii), 0.0f, 1.0f);
      const float f = clip_alpha_cpu(clip, p);
      const float lx = (p.x - b.origin_x) / b.size_x * static_cast<float>(b.width) - 0.5f;
      const float ly = (p.y - b.origin_y) / b.size_y * static_cast<float>(b.height) - 0.5f;
      const float fx0 = std::floor(lx), fy0 = std::floor(ly);
      const int32_t ix = sat_i32(fx0), iy = sat_i32(fy0);
      auto col = [&](int64_t v) { return sat_u32(clampf(static_cast<float>(v), 0.0f, last_x)); };
      auto row = [&](int64_t v) { return sat_u32(clampf(static_cast<float>(v), 0.0f, last_y)); };
      const uint32_t c0 = col(ix), c1 = col(int64_t{ix} + 1), r0 = row(iy), r1 = row(int64_t{iy} + 1);
      const float fx = lx - fx0, fy = ly - fy0;
      const Vec4 sample = mix4(mix4(at(c0, r0), at(c1, r0), fx), mix4(at(c0, r1), at(c1, r1), fx), fy);
      const Vec4 c = mul4(sample, cov * f * in.fill.w);
      if (is_clear(c)) continue;
      blend_tile_pixel(cx, x, y, c);
    }
  }
}

Result<StageResult> paint_dirty_tiles(PaintThreads& pool, const CpuFrame& frame, const TileBins& bins,
                                      const FramePixels& target, std::span<const uint32_t> tiles, KeptMasks* kept) {
  if (!target_fits(frame, target)) return error("the target does not match the frame's size, stride or length");
  const uint64_t grid = uint64_t{bins.cols} * bins.rows;
  for (uint32_t t : tiles) {
    if (t >= grid) return error("tile " + std::to_string(t) + " lies outside the tile grid");
  }
  const uint64_t extra = std::min<uint64_t>(pool.worker_count(), tiles.size() / 24);
  StageResult out;
  out.threads = extra + 1;
  LockedStats stats;
  std::vector<BackdropResult> results(bins.backdrops.size());

  auto touches = [&](const IRect& b) {
    if (b.empty()) return false;
    for (uint32_t t : tiles) {
      const int64_t tx = int64_t{t % bins.cols} * kTileW, ty = int64_t{t / bins.cols} * kTileH;
      if (tx < b.x1 && b.x0 < tx + kTileW && ty < b.y1 && b.y0 < ty + kTileH) return true;
    }
    return false;
  };

  // Every tile in order, painted by this thread alone: a tile row at a time, cleared across the
  // frame. With other threads the claims stay small, so that none waits long for the last.
  bool every_tile = tiles.size() == grid && extra == 0;
  if (kept != nullptr && kept->threads.size() < extra + 1) kept->threads.resize(extra + 1);
  for (size_t i = 0; i < tiles.size() && every_tile; ++i) every_tile = tiles[i] == i;

  uint32_t from = 0;
  for (size_t pass = 0; pass <= bins.backdrops.size(); ++pass) {
    const uint32_t to = pass < bins.backdrops.size() ? bins.backdrops[pass].instance : UINT32_MAX;
    TileJob job;
    job.frame = &frame;
    job.bins = &bins;
    job.pixels = target;
    job.backdrops = results;
    job.tiles = tiles;
    job.pass = pass;
    job.clear = clear_bytes(frame.clear_colour);
    job.from = from;
    job.to = to;
    job.whole_rows = every_tile;
    job.stats = &stats;
    if (kept != nullptr) job.kept = kept->threads;
    const std::function<void()> run = [&job] { cpu_raster_tile(job); };
    pool.run(extra, run);
    if (pass < bins.backdrops.size()) {
      const BackdropPlan& plan = bins.backdrops[pass];
      if (touches(bins.bounds[plan.instance])) {
        const uint64_t t0 = now_ns();
        results[pass] = blur_backdrop(plan, frame.width, frame.height, target, frame.settings.layer_rounding, pool);
        const uint64_t t1 = now_ns();
        if (t1 > t0) out.blur_ns += t1 - t0;
      }
    }
    from = to;
  }
  out.stats = stats.stats;
  return out;
}

std::vector<uint32_t> all_tiles(const TileBins& bins) {
  std::vector<uint32_t> t(size_t{bins.cols} * bins.rows);
  std::iota(t.begin(), t.end(), 0u);
  return t;
}

}  // namespace zarn::cpu_boot
