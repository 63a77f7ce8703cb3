/*
 * Brings the painter from the last frame to one that differs only in colour words or rewritten
 * pictures. One pass over the instances collects the changed ones and may still give up; the kept
 * stream, hashes and records are written only after it, so a refusal leaves them as they were. The
 * changed instances' bounds then mark tiles, backdrops widen the marks, and the marked tiles get
 * new hashes and are painted with the last frame's bins.
 */
#include "zarn/src/render/cpu_boot/recolour.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zarn/src/render/cpu_boot/backdrop.h"
#include "zarn/src/render/cpu_boot/clock.h"
#include "zarn/src/render/cpu_boot/opaque.h"

namespace zarn::cpu_boot {
namespace {

// Word positions: fill 8–11, border 12–15, params.w 19.
constexpr uint32_t kFillWords = 0xFu << 8, kBorderWords = 0xFu << 12, kGammaWord = 1u << 19;

// Bit i set means word i may differ. A kind that falls to the default gets 0, so one differing
// word is enough to refuse it.
uint32_t colour_words(InstanceKind kind) {
  switch (kind) {
    case InstanceKind::Box:
      return kFillWords | kBorderWords | kGammaWord;
    case InstanceKind::Glyph:
      return kFillWords | kGammaWord;
    case InstanceKind::VerticalGradientBox:
    case InstanceKind::DashedBorder:
    case InstanceKind::GradientStopSegment:
      return kFillWords | kBorderWords;
    case InstanceKind::Shadow:
    case InstanceKind::InsetShadow:
    case InstanceKind::StrokeSegment:
    case InstanceKind::Triangle:
    case InstanceKind::Image:
      return kFillWords;
    default:
      return 0;
  }
}

// Compares bits, not values: 0.0 against -0.0 counts as different, which merely sends the frame
// down the full path.
bool same_interior(const OpaqueInterior& a, const OpaqueInterior& b) {
  return std::memcmp(&a.rect, &b.rect, sizeof a.rect) == 0 && std::memcmp(&a.radii, &b.radii, sizeof a.radii) == 0 &&
         std::memcmp(&a.inset, &b.inset, sizeof a.inset) == 0;
}

}  // namespace

bool colours_only_changed(const Instance& now, const Instance& last) {
  uint32_t a[32], b[32];
  std::memcpy(a, &now, sizeof a);
  std::memcpy(b, &last, sizeof b);
  // The kind word is outside every colour field, so a changed kind gives up here.
  const uint32_t free = colour_words(instance_kind(now));
  for (uint32_t i = 0; i < 32; ++i) {
    // For a glyph, words 8 to 11 and 19 are skipped here; a difference in word 12 ends the
    // comparison.
    if ((free >> i) & 1u) continue;
    if (a[i] != b[i]) return false;
  }
  return true;
}

std::optional<PaintReport> try_recolour(CpuPainter& p, const CpuFrame& frame, const FramePixels& target,
                                        uint64_t t0) {
  std::vector<Instance>& last = *p.last_stream;
  const TileBins& bins = p.last_bins;
  std::vector<uint32_t>& changed = p.changed_instances;
  changed.clear();
  const uint32_t n = static_cast<uint32_t>(frame.instances.size());
  // Hashes of byte-equal pictures whose rows were rewritten, kept until the path is sure.
  std::vector<std::pair<uint32_t, uint64_t>> picture_hashes;
  for (uint32_t i = 0; i < n; ++i) {
    const Instance& now = frame.instances[i];
    const Instance& was = last[i];
    // Equal bytes can still paint differently for an image, whose rows may be rewritten behind an
    // unchanged record; its hash then decides.
    if (std::memcmp(&now, &was, sizeof now) == 0) {
      if (instance_kind(now) != InstanceKind::Image || !image_rows_changed(frame.images, now)) continue;
      const uint64_t h = hash_instance(frame, bins, i);
      if (h == p.instance_hashes[i]) continue;
      // Tested before adding, so 256 changes pass and the 257th gives up.
      if (changed.size() >= kMostRecoloured) {
        changed.clear();
        return std::nullopt;
      }
      picture_hashes.emplace_back(i, h);
      changed.push_back(i);
      continue;
    }
    const InstanceKind k = instance_kind(now);
    if (changed.size() >= kMostRecoloured || k == InstanceKind::LayerBegin || k == InstanceKind::LayerEnd ||
        k == InstanceKind::EffectSlot || k == InstanceKind::BackdropBlurRegion ||
        !colours_only_changed(now, was)) {
      changed.clear();
      return std::nullopt;
    }
    // A fill alpha going from 0.5 to 0.8 skips this test, 0.9 to 1.0 gives up, and 1.0 to 1.0
    // passes if the interiors agree.
    if (k == InstanceKind::Box && (now.fill.w >= 1.0f || was.fill.w >= 1.0f)) {
      // The binning hid what lies under an opaque box; that cover must stay as it was.
      if (!(now.fill.w >= 1.0f && was.fill.w >= 1.0f) || !same_interior(opaque_interior(now), opaque_interior(was))) {
        changed.clear();
        return std::nullopt;
      }
    }
    changed.push_back(i);
  }

  const uint32_t cols = bins.cols, rows = bins.rows;
  p.dirty_mask.assign(size_t{cols} * rows, 0);
  for (uint32_t i : changed) {
    const IRect& b = bins.bounds[i];
    if (!(b.x1 > b.x0 && b.y1 > b.y0)) continue;
    const uint32_t c0 = static_cast<uint32_t>(std::max(b.x0, 0)) / kTileW;
    // Rounded up to a past-last column: with 64-pixel tiles, x from 60 to 130 marks columns 0, 1
    // and 2. The sum is 64-bit so that it cannot wrap.
    const uint32_t c1 = std::min<uint32_t>(cols, (static_cast<uint64_t>(b.x1) + kTileW - 1) / kTileW);
    const uint32_t r0 = static_cast<uint32_t>(std::max(b.y0, 0)) / kTileH;
    const uint32_t r1 = std::min<uint32_t>(rows, (static_cast<uint64_t>(b.y1) + kTileH - 1) / kTileH);
    for (uint32_t r = r0; r < r1; ++r) {
      for (uint32_t c = c0; c < c1; ++c) p.dirty_mask[size_t{r} * cols + c] = 1;
    }
  }
  // Each plan looked at once, in order: a region marked by an earlier spread spreads too.
  for (const BackdropPlan& plan : bins.backdrops) {
    const TileSpan s = backdrop_tile_span(plan, cols, rows);
    bool any = false;
    for (uint32_t r = s.r0; r < s.r1 && !any; ++r) {
      for (uint32_t c = s.c0; c < s.c1 && !any; ++c) any = p.dirty_mask[size_t{r} * cols + c] == 1;
    }
    // A blur spreads each pixel over its neighbours, so one marked tile in the span marks the
    // whole span.
    if (!any) continue;
    for (uint32_t r = s.r0; r < s.r1; ++r) {
      for (uint32_t c = s.c0; c < s.c1; ++c) p.dirty_mask[size_t{r} * cols + c] = 1;
    }
  }
  p.dirty_tiles.clear();
  for (uint32_t t = 0; t < cols * rows; ++t) {
    if (p.dirty_mask[t] == 1) p.dirty_tiles.push_back(t);
  }

  size_t next_picture = 0;
  // Both lists were filled in rising instance order, so one cursor pairs them: with changes 3, 7,
  // 9 and a picture at 7, it waits until i is 7.
  for (uint32_t i : changed) {
    if (next_picture < picture_hashes.size() && picture_hashes[next_picture].first == i) {
      p.instance_hashes[i] = picture_hashes[next_picture++].second;
    } else {
      p.instance_hashes[i] = hash_instance(frame, bins, i);
    }
    // Copied before the record below is made, since that is built from last[i].
    last[i] = frame.instances[i];
    if (i < p.record_of.size() && p.record_of[i] != UINT32_MAX) {
      if (std::optional<BoxColourRecord> rec = box_colour_record(last[i], i)) p.records[p.record_of[i]] = *rec;
    }
  }
  // Runs after the loop above because a tile's hash draws on the hashes and records of instances
  // that may all have changed.
  for (uint32_t t : p.dirty_tiles) {
    p.previous_tile_hashes[t] = tile_hash(frame, bins, t, p.instance_hashes, p.records, p.record_of);
  }

  PaintReport r;
  const uint64_t t5 = now_ns();
  // No tile is marked when nothing changed or every changed instance has empty bounds; the report
  // then keeps its defaults for the painting fields.
  if (!p.dirty_tiles.empty()) {
    // The target matches the last frame's, and the tiles lie in its grid.
    const StageResult stage = *paint_dirty_tiles(*p.workers, frame, bins, target, p.dirty_tiles, &p.kept_masks);
    r.threads = stage.threads;
    r.span_px = stage.stats.run_px;
    r.shaded_px = stage.stats.edge_px;
    r.glyph_px = stage.stats.glyph_px;
    r.slowest_tile_ns = stage.stats.slowest_tile_ns;
    r.blur_ns = stage.blur_ns;
  }
  const uint64_t t6 = now_ns();
  r.rects = damage_rects_from_tiles(p.dirty_tiles, cols, frame.width, frame.height);
  r.raster_ns = p.dirty_tiles.empty() ? 0 : since(t5, t6);
  r.total_ns = since(t0, t6);
  // Covers everything before painting: comparing, marking and hashing.
  r.hash_ns = since(t0, t5);
  r.tiles = uint64_t{cols} * rows;
  r.dirty_tiles = p.dirty_tiles.size();
  return r;
}

}  // namespace zarn::cpu_boot
