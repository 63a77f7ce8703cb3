#include "zarn/src/render/cpu_boot/raster.h"

#include <algorithm>
#include <cstring>

#include "zarn-base/src/log.h"
#include "zarn/src/render/cpu_boot/backdrop.h"
#include "zarn/src/render/cpu_boot/blend.h"
#include "zarn/src/render/cpu_boot/clock.h"
#include "zarn/src/render/cpu_boot/glyph.h"
#include "zarn/src/render/cpu_boot/image.h"
#include "zarn/src/render/cpu_boot/layer.h"
#include "zarn/src/render/cpu_boot/shade.h"
#include "zarn/src/render/cpu_boot/shadow.h"
#include "zarn/src/render/cpu_boot/simd.h"

namespace zarn::cpu_boot {
namespace {

// The tile's rows [ty0, ty1) in the clear colour.
void clear_rows(RasterContext& cx, uint32_t clear) {
  if (cx.ty1 <= cx.ty0) return;
  const uint32_t n = std::min(cx.tx1 - cx.tx0, kTileW);
  const uint64_t first = uint64_t{cx.ty0} * cx.pixels.stride + uint64_t{cx.tx0} * 4;
  // Rows lie further into the frame one after another: the last one fitting, all do.
  const uint64_t last = uint64_t{cx.ty1 - 1} * cx.pixels.stride + uint64_t{cx.tx0} * 4;
  if (last + uint64_t{n} * 4 > cx.pixels.len) fatal("a cleared tile lies past the end of the frame");
  uint8_t* p = cx.pixels.pixels + first;
  const uint32_t rows = cx.ty1 - cx.ty0;
#if defined(__x86_64__) || defined(__i386__)
  // A whole row is written with wide stores, not a string move sized at run time.
  if (n == kTileW && kAvx2) {
    fill_block8(p, cx.pixels.stride, rows, kTileW, clear);
    return;
  }
#endif
  // One row of the clear colour, copied whole into each row of the tile.
  std::array<uint32_t, kTileW> row;
  row.fill(clear);
  for (uint32_t y = 0; y < rows; ++y, p += cx.pixels.stride) {
    if (n == kTileW) {
      std::memcpy(p, row.data(), sizeof row);
      continue;
    }
    std::memcpy(p, row.data(), size_t{n} * 4);
  }
}

// The runs of rows from y0 to y1 that `covered` (bit y: row y0 + y) does not mark, each as fn(from, to).
template <class F>
void each_row_run(uint32_t covered, uint32_t y0, uint32_t y1, F&& fn) {
  for (uint32_t y = y0; y < y1;) {
    if (covered >> (y - y0) & 1u) {
      ++y;
      continue;
    }
    uint32_t end = y + 1;
    while (end < y1 && !(covered >> (end - y0) & 1u)) ++end;
    fn(y, end);
    y = end;
  }
}

// The tile's clear, less the rows an opaque box covers (covered_rows).
void clear_tile(RasterContext& cx, uint32_t clear, uint32_t t) {
  const uint32_t covered = cx.bins->covered_rows.empty() ? 0 : cx.bins->covered_rows[t];
  if (covered == 0) {
    clear_rows(cx, clear);
    return;
  }
  const uint32_t ty0 = cx.ty0, ty1 = cx.ty1;
  each_row_run(covered, ty0, ty1, [&](uint32_t from, uint32_t to) {
    cx.ty0 = from, cx.ty1 = to;
    clear_rows(cx, clear);
  });
  cx.ty0 = ty0, cx.ty1 = ty1;
}

// Columns [x0, x1) of rows [y0, y1) in the clear colour.
void clear_block(RasterContext& cx, uint32_t clear, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
  if (x1 <= x0 || y1 <= y0) return;
  const uint32_t n = x1 - x0;
  const uint64_t first = uint64_t{y0} * cx.pixels.stride + uint64_t{x0} * 4;
  // Rows lie further into the frame one after another: the last one fitting, all do.
  const uint64_t last = uint64_t{y1 - 1} * cx.pixels.stride + uint64_t{x0} * 4;
  if (last + uint64_t{n} * 4 > cx.pixels.len) fatal("a cleared tile lies past the end of the frame");
  uint8_t* p = cx.pixels.pixels + first;
#if defined(__x86_64__) || defined(__i386__)
  if (kAvx2) {
    fill_block8(p, cx.pixels.stride, y1 - y0, n, clear);
    return;
  }
#endif
  std::array<uint32_t, kTileW> words;
  words.fill(clear);
  for (uint32_t y = y0; y < y1; ++y, p += cx.pixels.stride) {
    for (uint32_t x = 0; x < n; x += kTileW)
      std::memcpy(p + size_t{x} * 4, words.data(), size_t{std::min(kTileW, n - x)} * 4);
  }
}

// Tiles [c0, c1) of a tile row in the clear colour, row after row across all of them: a frame
// row written from end to end streams through memory, where a tile at a time leaves it every
// 256 bytes for the next row.
// The rows an opaque box covers in a tile (covered_rows) are left out: rows that leave out the
// same tiles are cleared as one block for each run of tiles left.
void clear_band(RasterContext& cx, uint32_t clear, uint32_t row, uint32_t c0, uint32_t c1) {
  const uint32_t y0 = row * kTileH, y1 = std::min(cx.frame->height, y0 + kTileH);
  const uint32_t* covered = cx.bins->covered_rows.empty() ? nullptr : &cx.bins->covered_rows[row * cx.bins->cols];
  uint32_t any = 0, changes = 0;
  for (uint32_t c = c0; c < c1 && covered != nullptr; ++c) {
    any |= covered[c];
    changes |= covered[c] ^ (covered[c] >> 1);  // bit y: rows y and y + 1 cover it differently
  }
  if (any == 0) {
    clear_block(cx, clear, c0 * kTileW, std::min(cx.frame->width, c1 * kTileW), y0, y1);
    return;
  }
  for (uint32_t y = y0; y < y1;) {
    uint32_t end = y + 1;
    while (end < y1 && !(changes >> (end - 1 - y0) & 1u)) ++end;
    const uint32_t bit = y - y0;
    for (uint32_t c = c0; c < c1;) {
      if (covered[c] >> bit & 1u) {
        ++c;
        continue;
      }
      uint32_t e = c + 1;
      while (e < c1 && !(covered[e] >> bit & 1u)) ++e;
      clear_block(cx, clear, c * kTileW, std::min(cx.frame->width, e * kTileW), y, end);
      c = e;
    }
    y = end;
  }
}

// cx.clip with the instance's fade word decoded, only when it differs from the last one; its
// rect is not set.
void decode_fade(RasterContext& cx, const Instance& in) {
  if (!cx.clip_known || std::memcmp(&cx.clip_fade, &in.fade, sizeof in.fade) != 0) {
    cx.clip = unpack_clip(in);
    cx.clip_fade = in.fade;
    cx.clip_known = true;
  }
}

// unpack_clip of the instance.
const UnpackedClip& clip_of(RasterContext& cx, const Instance& in) {
  decode_fade(cx, in);
  cx.clip.rect = in.clip;
  return cx.clip;
}

// Inline: called for every instance of every tile, from a tile's loop and a tile row's.
__attribute__((always_inline)) inline void paint_instance(RasterContext& cx, const Instance& in,
                                                          const PixelBounds& r) {
  const InstanceKind kind = instance_kind(in);
  if (kind == InstanceKind::LayerBegin) {
    layer_begin(cx, cx.current);
    return;
  }
  if (kind == InstanceKind::LayerEnd) {
    layer_end(cx, cx.current, r);
    return;
  }
  const UnpackedClip& clip = clip_of(cx, in);
  const uint32_t number = static_cast<uint32_t>(kind);
  switch (kind) {
    case InstanceKind::Box:
    case InstanceKind::VerticalGradientBox:
      shade_instance_rows(cx, in, number, r, clip, ShapeInterior{1, opaque_interior(in)});
      break;
    case InstanceKind::Shadow:
      paint_shadow(cx, in, r, clip);
      break;
    case InstanceKind::Glyph:
      paint_glyph(cx, in, r, clip);
      break;
    case InstanceKind::InsetShadow:
    case InstanceKind::StrokeSegment:
    case InstanceKind::Triangle:
    case InstanceKind::DashedBorder:
      shade_instance_rows(cx, in, number, r, clip, ShapeInterior{});
      break;
    case InstanceKind::GradientStopSegment: {
      const OpaqueInterior body{{in.rect.x, in.rect.y, in.rect.x + in.rect.z, in.rect.y + in.rect.w},
                                in.radii,
                                std::max(in.params.z, 0.5f)};
      shade_instance_rows(cx, in, number, r, clip, ShapeInterior{1, body});
      break;
    }
    case InstanceKind::Image:
      paint_image(cx, in, r, clip);
      break;
    case InstanceKind::BackdropBlurRegion:
      paint_backdrop(cx, in, r, clip);
      break;
    default:
      // Effect slots and values that name no kind cover nothing.
      break;
  }
}

// `cleared`: the tile's clear was made with its tile row's.
void paint_tile(RasterContext& cx, TileJob& job, uint32_t t, bool cleared) {
  const TileBins& bins = *job.bins;
  const uint32_t tiles = bins.cols * bins.rows;
  if (bins.cols == 0 || t >= tiles) fatal("a tile index lies outside the tile grid");
  cx.tx0 = (t % bins.cols) * kTileW;
  cx.ty0 = (t / bins.cols) * kTileH;
  cx.tx1 = std::min(job.frame->width, cx.tx0 + kTileW);
  cx.ty1 = std::min(job.frame->height, cx.ty0 + kTileH);

  if (job.pass == 0 && bins.tile_covered[t] == 0 && !cleared) {
    clear_tile(cx, job.clear, t);
    cx.stats.cleared_tiles += 1;
  }

  const std::span<const uint32_t> items = tile_instances(bins, t);
  // A frame without backdrops is one pass over the whole stream: every item is in it.
  const bool whole = job.from == 0 && job.to == UINT32_MAX;
  const auto i0 = whole ? items.begin() : std::lower_bound(items.begin(), items.end(), job.from);
  const auto i1 = whole ? items.end() : std::lower_bound(items.begin(), items.end(), job.to);
  cx.occluders.clear();
  const std::span<const Instance> ins = job.frame->instances;
  if (i0 < i1) {
    for (auto it = i0; it != i1; ++it) {
      const uint32_t k = *it;
      if (k >= ins.size()) fatal("a tile lists an instance beyond the stream");
      if (bins.kinds[k] != static_cast<uint8_t>(InstanceKind::Box)) continue;
      const Instance& in = ins[k];
      if (!(in.fill.w >= 1.0f)) continue;
      const PixelBounds r = in_tile(bins.bounds[k], cx);
      if (empty_bounds(r)) continue;
      // Made in place from its fields: a copy of a just-built record would read back stores it
      // straddles, and a record cleared first costs a string store for each box.
      cx.occluders.emplace_back(clip_of(cx, in), k, bins.owner_scope[k], opaque_interior(in), r.x0, r.y0, r.x1, r.y1);
    }
    for (auto it = i0; it != i1; ++it) {
      const uint32_t k = *it;
      const PixelBounds r = in_tile(bins.bounds[k], cx);
      if (empty_bounds(r)) continue;
      cx.current = k;
      if (bins.kinds[k] == static_cast<uint8_t>(InstanceKind::Glyph)) {
        // The glyphs after it mostly share its ink and clip: they go as one run.
        it += paint_glyph_run(cx, ins, std::span<const uint32_t>(it, i1), clip_of(cx, ins[k])) - 1;
        continue;
      }
      paint_instance(cx, ins[k], r);
    }
  }

  cx.depth = 0;
}

// paint_tile, timed. `start`: when the tile's work began (the end of the one before it); returns
// when it ended, a clock read a tile.
uint64_t paint_one_tile(RasterContext& cx, TileJob& job, uint32_t t, bool cleared, uint64_t start) {
  paint_tile(cx, job, t, cleared);
  const uint64_t end = now_ns();
  if (end >= start) cx.stats.slowest_tile_ns = std::max(cx.stats.slowest_tile_ns, end - start);
  return end;
}

// The context's tile: tiles [c0, c1) of tile row `row` taken as one.
void set_tiles(RasterContext& cx, const TileJob& job, uint32_t row, uint32_t c0, uint32_t c1) {
  cx.tx0 = c0 * kTileW;
  cx.ty0 = row * kTileH;
  cx.tx1 = std::min(job.frame->width, c1 * kTileW);
  cx.ty1 = std::min(job.frame->height, cx.ty0 + kTileH);
}

// Tile row `row` painted an instance at a time, one of two to eight tiles across all of them at
// once, where that gives every pixel what the row's tiles one after another would: one pass
// over the whole stream, of boxes and shadows only, none opaque and no tile covered, so that no
// tile hides or leaves out anything another keeps and each pixel takes its instances in stream
// order either way. Returns false, having painted nothing, where it does not.
bool paint_row_by_instance(RasterContext& cx, TileJob& job, uint32_t row) {
  const TileBins& bins = *job.bins;
  if (!kAvx2 || job.from != 0 || job.to != UINT32_MAX) return false;
  const std::span<const Instance> ins = job.frame->instances;
  const uint32_t t0 = row * bins.cols;
  for (uint32_t c = 0; c < bins.cols; ++c) {
    if (bins.tile_covered[t0 + c] != 0) return false;
    for (const uint32_t k : tile_instances(bins, t0 + c)) {
      if (k >= ins.size()) fatal("a tile lists an instance beyond the stream");
      const uint8_t kind = bins.kinds[k];
      if (kind == static_cast<uint8_t>(InstanceKind::Box)) {
        if (ins[k].fill.w >= 1.0f) return false;
      } else if (kind != static_cast<uint8_t>(InstanceKind::Shadow)) {
        return false;
      }
    }
  }
  if (cx.row_seen.size() != ins.size()) cx.row_seen.assign(ins.size(), UINT32_MAX);
  std::vector<uint32_t>& order = cx.row_order;
  order.clear();
  for (uint32_t c = 0; c < bins.cols; ++c) {
    for (const uint32_t k : tile_instances(bins, t0 + c)) {
      if (cx.row_seen[k] == row) continue;
      cx.row_seen[k] = row;
      order.push_back(k);
    }
  }
  std::sort(order.begin(), order.end());
  cx.occluders.clear();
  for (const uint32_t k : order) {
    const IRect& b = bins.bounds[k];
    // Binned in every tile its bounds meet: none of the row is covered.
    const uint32_t c0 = static_cast<uint32_t>(b.x0) / kTileW, c1 = (static_cast<uint32_t>(b.x1) + kTileW - 1) / kTileW;
    cx.current = k;
    if (c1 - c0 >= 2 && c1 - c0 <= ShadowSpanColumns::kTiles) {
      set_tiles(cx, job, row, c0, c1);
      const PixelBounds r = in_tile(b, cx);
      if (!empty_bounds(r)) paint_instance(cx, ins[k], r);
      continue;
    }
    for (uint32_t c = c0; c < c1; ++c) {
      set_tiles(cx, job, row, c, c + 1);
      const PixelBounds r = in_tile(b, cx);
      if (!empty_bounds(r)) paint_instance(cx, ins[k], r);
    }
  }
  cx.depth = 0;
  return true;
}

}  // namespace

bool target_fits(const CpuFrame& frame, const FramePixels& target) {
  if (target.width != frame.width || target.height != frame.height) return false;
  const uint64_t row = uint64_t{frame.width} * 4;
  if (target.stride < row) return false;
  const uint64_t rows = frame.height == 0 ? 0 : frame.height - 1;
  // Both products fit in 64 bits for any u32 size and a stride below 2^32.
  if (target.stride > UINT32_MAX) return false;
  return target.len >= uint64_t{target.stride} * rows + row;
}

uint32_t clear_bytes(const Vec4& c) {
  auto byte = [](float v) {
    return static_cast<uint8_t>(round_even(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
  };
  const uint8_t b[4] = {byte(c.z), byte(c.y), byte(c.x), byte(c.w)};
  uint32_t word;
  std::memcpy(&word, b, 4);
  return word;
}

namespace {

// The words a thread kept, where the pages still hold what they were read from; emptied where
// not, or where they grew past a bound.
void take_kept_words(RasterContext& cx, KeptMaskWords& kept, const CpuFrame& frame) {
  constexpr size_t kMostWords = size_t{1} << 18;
  const bool stamped = frame.atlas_stamps.size() == frame.atlas_pages.size();
  size_t words = 0;
  for (const MaskWords& m : kept.mask_words) words += m.sources.words.size();
  if (!stamped || words > kMostWords || !std::ranges::equal(kept.page_stamps, frame.atlas_stamps)) {
    for (MaskWords& m : kept.mask_words) clear_mask_sources(m.sources);
    kept.page_stamps.assign(frame.atlas_stamps.begin(), frame.atlas_stamps.end());
    if (!stamped) kept.page_stamps.clear();
  }
  cx.mask_words = std::move(kept.mask_words);
}

// The lines of tile row `row` for FetchAhead: none past the frame's bytes.
FetchAhead row_lines(const FramePixels& px, uint64_t row) {
  const uint64_t from = row * kTileH * px.stride;
  const uint64_t to = std::min<uint64_t>(px.len, from + uint64_t{kTileH} * px.stride);
  if (from >= to || to - from < FetchAhead::kBytes) return {};
  return {px.pixels + from, px.pixels + (to - FetchAhead::kBytes) + 1};
}

}  // namespace

void cpu_raster_tile(TileJob& job) {
  RasterContext cx;
  KeptMaskWords* kept = nullptr;
  if (const uint32_t i = job.next_kept.fetch_add(1); i < job.kept.size()) kept = &job.kept[i];
  cx.frame = job.frame;
  cx.bins = job.bins;
  cx.pixels = job.pixels;
  cx.backdrops = job.backdrops;
  cx.rounding = job.frame->settings.layer_rounding;
  if (kept != nullptr) take_kept_words(cx, *kept, *job.frame);
  const uint64_t n = job.tiles.size();
  if (job.whole_rows) {
    // A tile row a claim: its clear goes first, across the row, then its tiles.
    const TileBins& bins = *job.bins;
    for (;;) {
      const uint64_t row = job.next.fetch_add(1);
      if (row >= bins.rows) break;
      const uint32_t t0 = static_cast<uint32_t>(row) * bins.cols;
      // The row's clear counts in the row's time.
      uint64_t at = now_ns();
      cx.ahead = row_lines(cx.pixels, row + 1);
      for (uint32_t c = 0; c < bins.cols && job.pass == 0;) {
        if (bins.tile_covered[t0 + c] != 0) {
          ++c;
          continue;
        }
        uint32_t end = c + 1;
        while (end < bins.cols && bins.tile_covered[t0 + end] == 0) ++end;
        clear_band(cx, job.clear, static_cast<uint32_t>(row), c, end);
        cx.stats.cleared_tiles += end - c;
        c = end;
      }
      if (!paint_row_by_instance(cx, job, static_cast<uint32_t>(row))) {
        for (uint32_t c = 0; c < bins.cols; ++c) paint_tile(cx, job, t0 + c, true);
      }
      // The row's time shared among its tiles: a clock read a tile costs a good part of a small
      // tile's work.
      const uint64_t end = now_ns();
      if (end >= at) cx.stats.slowest_tile_ns = std::max(cx.stats.slowest_tile_ns, (end - at) / bins.cols);
    }
  } else {
    const uint64_t chunk = n <= 512 ? 1 : 16;
    for (;;) {
      const uint64_t start = job.next.fetch_add(chunk);
      if (start >= n) break;
      const uint64_t stop = std::min(start + chunk, n);
      uint64_t at = now_ns();
      for (uint64_t i = start; i < stop; ++i) at = paint_one_tile(cx, job, job.tiles[i], false, at);
    }
  }
  if (job.stats) {
    std::lock_guard<std::mutex> held(job.stats->lock);
    TileStats& s = job.stats->stats;
    s.cleared_tiles += cx.stats.cleared_tiles;
    s.run_px += cx.stats.run_px;
    s.edge_px += cx.stats.edge_px;
    s.glyph_px += cx.stats.glyph_px;
    s.slowest_tile_ns = std::max(s.slowest_tile_ns, cx.stats.slowest_tile_ns);
  }
  if (kept != nullptr) kept->mask_words = std::move(cx.mask_words);
}

}  // namespace zarn::cpu_boot
