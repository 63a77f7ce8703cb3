/*
 * Repaints as little of a frame as it can. A call to cpu_paint_frame first looks for an unchanged
 * frame, then for one that can be recoloured, and otherwise bins the stream, hashes every tile,
 * compares the hashes with the last frame's, moves scrolled pixels and paints the tiles left over.
 * CpuPainter carries the hashes, stream, bins and sizes to the next call, so they must describe
 * the pixels now in the target. When the buffer is replaced, forget_painted_frame has to come
 * before the next paint.
 */
#include "zarn/src/render/cpu_boot/painter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "zarn/src/render/cpu_boot/backdrop.h"
#include "zarn/src/render/cpu_boot/clock.h"
#include "zarn/src/render/cpu_boot/recolour.h"
#include "zarn/src/render/cpu_boot/scroll.h"

namespace zarn::cpu_boot {
namespace {

bool same_stream(std::span<const Instance> a, std::span<const Instance> b) {
  // Compares bytes, not values: 0.0 and -0.0 count as different, which costs only a repaint. The
  // empty test keeps a null data pointer away from memcmp.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

bool images_unchanged(std::span<const CpuImage> images) {
  for (const CpuImage& im : images) {
    if (im.changed != 0) return false;
  }
  return true;
}

}  // namespace

std::string_view needs_gpu_name(NeedsGpu reason) {
  switch (reason) {
    case NeedsGpu::LinearBlend:
      return "LinearBlend";
    case NeedsGpu::NativeSurface:
      return "NativeSurface";
    case NeedsGpu::SlugText:
      return "SlugText";
    case NeedsGpu::LayerBlur:
      return "LayerBlur";
    case NeedsGpu::TurnedLayer:
      return "TurnedLayer";
    case NeedsGpu::BackdropBlur:
      return "BackdropBlur";
    case NeedsGpu::Effect:
      return "Effect";
    case NeedsGpu::OutlineGlyph:
      return "OutlineGlyph";
    case NeedsGpu::UnknownKind:
      return "UnknownKind";
    case NeedsGpu::Target:
      return "Target";
  }
  // Reached only by a value outside the enumerators.
  return "UnknownKind";
}

CpuPainter start_painting_pool(uint32_t count) {
  CpuPainter p;
  p.workers = std::make_unique<PaintThreads>(count);
  return p;
}

// Empty tile hashes make the next call a first frame, with every tile dirty; without last_stream,
// neither the unchanged path nor a scroll move can be taken.
void forget_painted_frame(CpuPainter& p) {
  p.previous_tile_hashes.clear();
  p.last_stream.reset();
  p.last_bins = TileBins{};
  p.last_settings.reset();
}

bool same_frame_shape(const CpuPainter& p, const CpuFrame& f, const FramePixels& t) {
  return p.last_settings && *p.last_settings == f.settings && p.last_stream && !p.previous_tile_hashes.empty() &&
         p.last_width == f.width && p.last_height == f.height && p.last_stride == t.stride &&
         p.last_stream->size() == f.instances.size() && p.last_atlas_generation == f.atlas_generation &&
         same_bits(p.last_clear, f.clear_colour);
}

std::optional<NeedsGpu> needs_gpu(const CpuFrame& f) {
  if (!f.settings.linear_blend) return NeedsGpu::LinearBlend;
  if (f.settings.native_surfaces) return NeedsGpu::NativeSurface;
  if (f.settings.text_mode == 5) return NeedsGpu::SlugText;
  uint64_t depth = 0;
  for (const Instance& in : f.instances) {
    // Only whole kind numbers are painted here; the GPU draws any other value by the shared rule.
    const float k = in.params.y;
    // The range test is written negated so that NaN is refused too. 13 passes, 14 fails the range,
    // and 3.5 fails because trunc gives 3.
    if (!(k >= 0.0f && k <= 13.0f) || k != std::trunc(k)) return NeedsGpu::UnknownKind;
    switch (instance_kind(k)) {
      case InstanceKind::LayerBegin:
        if (in.params.z != 0.0f) return NeedsGpu::LayerBlur;
        if (in.border.y != 0.0f) return NeedsGpu::TurnedLayer;
        depth += 1;
        break;
      case InstanceKind::LayerEnd:
        // An end without a begin is ignored; the unsigned depth would otherwise wrap, and a later
        // backdrop region would seem to lie inside a layer.
        if (depth > 0) depth -= 1;
        break;
      case InstanceKind::BackdropBlurRegion:
        if (depth > 0) return NeedsGpu::BackdropBlur;
        break;
      case InstanceKind::EffectSlot:
        if (f.settings.live_effects) return NeedsGpu::Effect;
        break;
      case InstanceKind::Glyph:
        if (in.radii.w > 0.0f && (f.outlines == nullptr || in.border.w == 1.0f)) return NeedsGpu::OutlineGlyph;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

PaintOutcome cpu_paint_frame(CpuPainter& p, const CpuFrame& frame, const FramePixels& target) {
  // Checked before any painter state changes, so a refused target leaves the remembered frame as
  // it was.
  if (!target_fits(frame, target)) return NeedsGpu::Target;
  const uint64_t t0 = now_ns();

  if (same_frame_shape(p, frame, target)) {
    if (images_unchanged(frame.images) && same_stream(*p.last_stream, frame.instances)) {
      // Nothing is written, so rects stays empty and the remembered frame needs no update.
      PaintReport r;
      r.tiles = uint64_t{p.last_bins.cols} * p.last_bins.rows;
      r.total_ns = r.hash_ns = since(t0, now_ns());
      return r;
    }
    if (std::optional<PaintReport> r = try_recolour(p, frame, target, t0)) return std::move(*r);
  }

  p.changed_instances.clear();
  if (const std::optional<NeedsGpu> refused = needs_gpu(frame)) return *refused;
  // Moved pixels keep the last frame's settings and background: another of either shows
  // differently everywhere, so no move is tried.
  const bool same_look =
      p.last_settings && *p.last_settings == frame.settings && same_bits(p.last_clear, frame.clear_colour);
  // Stored only now, since same_look had to compare against the old settings, and a refused frame
  // must not replace them.
  p.last_settings = frame.settings;

  TileBins bins = bin_instances(frame.instances, frame.width, frame.height);
  const uint64_t t1 = now_ns();
  const uint32_t n = static_cast<uint32_t>(frame.instances.size());
  const uint32_t tiles = bins.cols * bins.rows;

  p.instance_hashes.resize(n);
  for (uint32_t i = 0; i < n; ++i) p.instance_hashes[i] = hash_instance(frame, bins, i);

  p.records.clear();
  // Maps an instance to its entry in records, with UINT32_MAX for none. If only instances 2 and 5
  // yield a record, record_of[2] is 0 and record_of[5] is 1.
  p.record_of.assign(n, UINT32_MAX);
  for (uint32_t i = 0; i < n; ++i) {
    if (std::optional<BoxColourRecord> rec = box_colour_record(frame.instances[i], i)) {
      p.record_of[i] = static_cast<uint32_t>(p.records.size());
      p.records.push_back(*rec);
    }
  }
  p.next_tile_hashes.resize(tiles);
  for (uint32_t t = 0; t < tiles; ++t) {
    p.next_tile_hashes[t] = tile_hash(frame, bins, t, p.instance_hashes, p.records, p.record_of);
  }

  // With another stride the old rows lie at other offsets, so no old pixel can be kept. This must
  // precede first_frame, which is read from the emptied hashes.
  if (p.last_stride != target.stride) p.previous_tile_hashes.clear();
  DirtyContext dc;
  dc.first_frame = p.previous_tile_hashes.empty();
  dc.resized = p.last_width != frame.width || p.last_height != frame.height;
  dc.previous = p.previous_tile_hashes;
  dc.cols = bins.cols;
  dc.prev_width = p.last_width;
  dc.prev_height = p.last_height;
  // Rounds up: a last width of kTileW gives 1 column, kTileW + 1 gives 2.
  dc.prev_cols = (p.last_width + kTileW - 1) / kTileW;
  dc.width = frame.width;
  dc.height = frame.height;

  p.dirty_mask.assign(tiles, 0);
  spread_backdrops(
      bins, dc.first_frame, [&](uint32_t t) { return tile_is_dirty(dc, p.next_tile_hashes, t); }, p.dirty_mask);
  std::vector<uint8_t> dirty(tiles, 0);
  uint64_t dirty_count = 0;
  for (uint32_t t = 0; t < tiles; ++t) {
    dirty[t] = dc.first_frame || p.dirty_mask[t] == 1 || tile_is_dirty(dc, p.next_tile_hashes, t) ? 1 : 0;
    dirty_count += dirty[t];
  }
  const uint64_t t2 = now_ns();

  std::optional<MovePlan> move;
  // A move reuses last frame's pixels, so it needs a remembered frame of the same size and look.
  // With 15 dirty tiles or fewer, no plan is made and they are simply repainted.
  if (dirty_count >= 16 && !dc.first_frame && !dc.resized && p.last_stream && same_look) {
    ScrollInputs in;
    in.frame = &frame;
    in.bins = &bins;
    in.last = *p.last_stream;
    in.last_bins = &p.last_bins;
    in.atlas_changed = p.last_atlas_generation != frame.atlas_generation;
    move = plan_scroll(*p.workers, in, dirty, dirty_count);
  }
  const uint64_t t3 = now_ns();
  // Must run before painting, which would overwrite the old pixels that the move reads.
  if (move) move_scrolled_tiles(*p.workers, target, bins.cols, bins.rows, move->dy, move->moved);
  const uint64_t t4 = now_ns();

  p.dirty_tiles.clear();
  for (uint32_t t = 0; t < tiles; ++t) {
    bool listed = dirty[t] == 1;
    if (move) {
      const uint64_t tx = uint64_t{t % bins.cols} * kTileW, ty = uint64_t{t / bins.cols} * kTileH;
      // Inside the moved region the dirty flag no longer decides: even a clean tile is repainted
      // unless it was moved, and a backdrop tile always is. The ranges are half-open, so with x0
      // == kTileW a tile in column 0 lies outside and keeps its own flag.
      if (tx < move->x1 && tx + kTileW > move->x0 && ty < move->y1 && ty + kTileH > move->y0)
        listed = bins.backdrop_tiles[t] == 1 || move->moved[t] == 0;
    }
    if (listed) p.dirty_tiles.push_back(t);
  }

  // Swapping keeps both buffers' storage; the old hashes are overwritten in the next full pass.
  std::swap(p.previous_tile_hashes, p.next_tile_hashes);
  p.last_width = frame.width;
  p.last_height = frame.height;
  p.last_stride = target.stride;
  p.last_atlas_generation = frame.atlas_generation;
  p.last_clear = frame.clear_colour;

  const uint64_t t5 = now_ns();
  // The target fits and every listed tile lies in the grid: the stage cannot refuse.
  const StageResult stage = *paint_dirty_tiles(*p.workers, frame, bins, target, p.dirty_tiles, &p.kept_masks);
  const uint64_t t6 = now_ns();

  PaintReport r;
  r.rects = damage_rects_from_tiles(p.dirty_tiles, bins.cols, frame.width, frame.height);
  if (move) {
    // Moved pixels changed too, though their tiles may not be in dirty_tiles, so the region is
    // reported as damage of its own.
    r.rects.push_back({move->x0, move->y0, move->x1, move->y1});
    merge_damage_rects(r.rects);
    r.scrolled = ScrolledRegion{move->x0, move->y0, move->x1, move->y1, move->dy};
  }
  r.threads = stage.threads;
  r.bin_ns = since(t0, t1);
  // Runs from t1 to t5 and so already contains plan_ns and move_ns; bin_ns, hash_ns and raster_ns
  // alone make up the total.
  r.hash_ns = since(t1, t5);
  r.plan_ns = since(t2, t3);
  r.move_ns = since(t3, t4);
  r.raster_ns = since(t5, t6);
  r.total_ns = since(t0, t6);
  r.span_px = stage.stats.run_px;
  r.shaded_px = stage.stats.edge_px;
  r.glyph_px = stage.stats.glyph_px;
  r.slowest_tile_ns = stage.stats.slowest_tile_ns;
  r.blur_ns = stage.blur_ns;
  r.dirty_tiles = p.dirty_tiles.size();
  r.tiles = tiles;

  // Copied as one block into the kept storage: no allocation per frame.
  if (!p.last_stream) p.last_stream.emplace();
  p.last_stream->assign(frame.instances.data(), frame.instances.data() + frame.instances.size());
  // Moved last, because planning and painting above still read bins.
  p.last_bins = std::move(bins);
  return r;
}

}  // namespace zarn::cpu_boot
