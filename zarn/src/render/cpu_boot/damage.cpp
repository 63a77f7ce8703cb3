/*
 * Keys the contents of a frame's tiles and turns the dirty ones into a few rectangles.
 * hash_instance makes a key per instance from its bytes and from what it draws with; tile_hash
 * chains the keys of a tile's instances in list order, putting a box's plain colour in place of
 * its key where the tile lies inside the box. tile_is_dirty compares those keys with the last
 * frame's, and damage_rects_from_tiles joins the dirty tile numbers. Nothing is kept between
 * calls: the caller holds the keys and passes them back in.
 */
#include "zarn/src/render/cpu_boot/damage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zarn::cpu_boot {
namespace {

uint64_t pair_word(uint32_t lo, uint32_t hi) { return uint64_t{lo} | (uint64_t{hi} << 32); }
// Floats go in by their bits, so 0.0 and −0.0 give different words and an unchanged NaN gives the
// same word each frame.
uint64_t pair_word(float lo, float hi) { return pair_word(std::bit_cast<uint32_t>(lo), std::bit_cast<uint32_t>(hi)); }
uint64_t pair_word(int32_t lo, int32_t hi) { return pair_word(static_cast<uint32_t>(lo), static_cast<uint32_t>(hi)); }

// fmax and fmin take the other value where one is not a number.
float meet_lo(float a, float b) { return std::fmax(a, b); }
float meet_hi(float a, float b) { return std::fmin(a, b); }

// Mixes the texels that uv names (x, y, width, rows) into h, row by row, so rewritten pixels
// change the key though the record's bytes stay the same. An empty rectangle leaves h as it was.
uint64_t hash_image_rows(uint64_t h, const CpuImage& image, const Instance& in) {
  const uint64_t x = sat_u32(std::max(in.uv.x, 0.0f)), y = sat_u32(std::max(in.uv.y, 0.0f));
  const uint64_t w = sat_u32(std::max(in.uv.z, 0.0f)), rows = sat_u32(std::max(in.uv.w, 0.0f));
  if (w == 0 || rows == 0) return h;
  const uint64_t len = image.row_length;
  for (uint64_t r = y; r < y + rows; ++r) {
    // Four bytes a pixel: row_length 100, x 10, w 3 and r 2 give bytes 840 to 852, hashed as one
    // 8-byte word and a 4-byte rest.
    const uint64_t start = (r * len + x) * 4, end = (r * len + x + w) * 4;
    // Later rows lie further on still, so the first one past the pixels ends the walk; the rows
    // before it stay in the key.
    if (end < start || end > image.pixels.size()) break;
    const uint8_t* p = image.pixels.data() + start;
    uint64_t n = end - start;
    for (; n >= 8; n -= 8, p += 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      h = hash_step(h, word);
    }
    if (n > 0) {
      // The rest is 4 bytes, where w is odd; the zeroed word keeps its upper half from being
      // indeterminate.
      uint64_t word = 0;
      std::memcpy(&word, p, n);
      h = hash_step(h, word);
    }
  }
  return h;
}

}  // namespace

uint64_t hash_instance(const CpuFrame& frame, const TileBins& bins, uint32_t i) {
  const Instance& in = frame.instances[i];
  uint64_t words[16];
  static_assert(sizeof words == sizeof(Instance));
  std::memcpy(words, &in, sizeof words);
  uint64_t h = 0;
  for (uint64_t w : words) h = hash_step(h, w);
  const InstanceKind kind = instance_kind(in);
  // A layer's bounds and mode come from the bins, not the record, so they are mixed in separately.
  // A marker without a scope keeps the key of its bytes alone.
  if (kind == InstanceKind::LayerBegin || kind == InstanceKind::LayerEnd) {
    const auto it = bins.scope_of.find(i);
    if (it == bins.scope_of.end()) return h;
    const ScopeRecord& s = bins.scopes[it->second];
    h = hash_step(h, pair_word(s.bounds.x0, s.bounds.y0));
    h = hash_step(h, pair_word(s.bounds.x1, s.bounds.y1));
    return hash_step(h, static_cast<uint64_t>(s.mode));
  }
  switch (kind) {
    case InstanceKind::Glyph:
      // The record only says where in the atlas the glyph lies. The generation stands for the
      // texels, so a change anywhere in the atlas gives all glyphs new keys.
      return hash_step(h, frame.atlas_generation);
    case InstanceKind::Image: {
      const uint32_t n = sat_u32(in.params.x);
      if (n < frame.images.size()) h = hash_image_rows(h, frame.images[n], in);
      return h;
    }
    default:
      return h;
  }
}

bool image_rows_changed(std::span<const CpuImage> images, const Instance& in) {
  const uint32_t n = sat_u32(in.params.x);
  if (n >= images.size() || (images[n].changed & 1u) == 0) return false;
  const uint32_t lo = sat_u32(std::max(in.uv.y, 0.0f));
  const uint32_t hi = sat_u32(std::ceil(std::max(in.uv.y + in.uv.w, 0.0f)));
  // Two half-open row ranges overlap. With uv.y 10 and uv.w 5.5 the record reads rows 10 to 16: a
  // change of [15, 16) counts, one of [16, 20) does not.
  return lo < images[n].end_changed_row && images[n].first_changed_row < hi;
}

std::optional<BoxColourRecord> box_colour_record(const Instance& in, uint32_t index) {
  // The comparisons are negated so that a NaN size is refused along with a small one.
  if (instance_kind(in) != InstanceKind::Box || !(in.rect.z >= 64.0f) || !(in.rect.w >= 32.0f)) return std::nullopt;
  BoxColourRecord rec;
  rec.index = index;
  // Only the fill enters this key, so boxes of equal fill are interchangeable under a tile they
  // cover.
  rec.colour_key = hash_step(hash_step(0x5a5a, pair_word(in.fill.x, in.fill.y)), pair_word(in.fill.z, in.fill.w));
  rec.body = opaque_interior(in);
  rec.clip = unpack_clip(in);
  const OpaqueInterior& b = rec.body;
  // Cutting every side by the largest radius keeps the interior clear of all four corners; radii
  // can be negative, hence fabs. Radii of 8 and an inset of 2 give m = 11, so a body from 100 to
  // 300 leaves 111 to 289.
  const float m = std::max(std::max(std::fabs(b.radii.x), std::fabs(b.radii.y)),
                           std::max(std::fabs(b.radii.z), std::fabs(b.radii.w))) +
                  b.inset + 1.0f;
  const Vec4 box{b.rect.x + m, b.rect.y + m, b.rect.z - m, b.rect.w - m};
  const UnpackedClip& c = rec.clip;
  const float u = c.rounded ? std::max(std::max(std::fabs(c.radii.x), std::fabs(c.radii.y)),
                                       std::max(std::fabs(c.radii.z), std::fabs(c.radii.w))) +
                                  1.0f
                            : 1.0f;
  const Vec4 cut{c.rect.x + clip_edge_inset(c, kLeft) + u, c.rect.y + clip_edge_inset(c, kTop) + u,
                 c.rect.z - clip_edge_inset(c, kRight) - u, c.rect.w - clip_edge_inset(c, kBottom) - u};
  // The overlap of box and clip. Where they do not meet, a low edge passes its high one and no
  // tile can lie inside.
  rec.interior = {meet_lo(box.x, cut.x), meet_lo(box.y, cut.y), meet_hi(box.z, cut.z), meet_hi(box.w, cut.w)};
  // A band paints only its window: a tile outside it shows nothing of the box, so the box's
  // colour cannot stand for it (an edge of the window moving inside the box must dirty it).
  if (in.uv.z < 0.0f) {
    // A band's right edge is stored negated: rect.x 100 and uv.z −40 put it at 140.
    rec.window = {in.rect.x + in.uv.x, in.rect.y + in.uv.y, in.rect.x - in.uv.z, in.rect.y + in.uv.w};
    rec.interior = {meet_lo(rec.interior.x, rec.window.x), meet_lo(rec.interior.y, rec.window.y),
                    meet_hi(rec.interior.z, rec.window.z), meet_hi(rec.interior.w, rec.window.w)};
  }
  return rec;
}

// Tries the cheap interior rectangle first, then the exact curves, which also accept tiles
// reaching into the margin cut off near corners and edges.
bool tile_inside_record(const BoxColourRecord& rec, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  const float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
  const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
  const Vec4& in = rec.interior;
  if (fx0 >= in.x && fy0 >= in.y && fx1 <= in.z && fy1 <= in.w) return true;
  const Vec4& w = rec.window;
  if (!(fx0 >= w.x && fy0 >= w.y && fx1 <= w.z && fy1 <= w.w)) return false;
  // The first and last pixel rows are enough: between two rows a rounded rectangle's sides never
  // come further in than at the worse of the two.
  for (const float y : {fy0 + 0.5f, fy1 - 0.5f}) {
    const RowSpan a = rounded_rect_row_span(rec.body, y);
    const RowSpan b = clip_row_span(rec.clip, y);
    const float left = meet_lo(a.left, b.left), right = meet_hi(a.right, b.right);
    // Pixel centres are what must be covered: a tile from 64 to 128 needs left ≤ 64.5 and right ≥
    // 127.5.
    if (!(left <= fx0 + 0.5f && right >= fx1 - 0.5f)) return false;
  }
  return true;
}

uint64_t tile_hash(const CpuFrame& frame, const TileBins& bins, uint32_t t, std::span<const uint64_t> instance_hashes,
                   std::span<const BoxColourRecord> records, std::span<const uint32_t> record_of) {
  const Vec4& c = frame.clear_colour;
  uint64_t h = hash_step(hash_step(0, pair_word(c.x, c.y)), pair_word(c.z, c.w));
  h = hash_step(h, bins.tile_covered[t]);
  h = hash_step(h, bins.backdrop_tiles[t]);
  const uint32_t x0 = (t % bins.cols) * kTileW, y0 = (t / bins.cols) * kTileH;
  // Tiles at the right and bottom are cut to the frame, so a box reaching only the frame's edge
  // can still cover them.
  const uint32_t x1 = std::min(frame.width, x0 + kTileW), y1 = std::min(frame.height, y0 + kTileH);
  // hash_step rotates before it mixes, so the same instances in another order give another key.
  for (uint32_t i : tile_instances(bins, t)) {
    const uint32_t r = record_of[i];
    if (r != UINT32_MAX && tile_inside_record(records[r], x0, y0, x1, y1)) {
      h = hash_step(h, records[r].colour_key);
    } else {
      h = hash_step(h, instance_hashes[i]);
    }
  }
  return h;
}

bool tile_is_dirty(const DirtyContext& cx, std::span<const uint64_t> next, uint32_t t) {
  if (cx.first_frame) return true;
  if (!cx.resized) return cx.previous[t] != next[t];
  const uint32_t c = t % cx.cols, r = t / cx.cols;
  const uint64_t e = uint64_t{c} * kTileW + kTileW, g = uint64_t{r} * kTileH + kTileH;
  // After a resize only tiles lying whole in both frames are compared. Their numbers shift with
  // the column count: column 1 of row 2 is tile 15 of 7 columns but was 11 of 5.
  if (e <= cx.prev_width && g <= cx.prev_height && e <= cx.width && g <= cx.height) {
    return cx.previous[size_t{r} * cx.prev_cols + c] != next[t];
  }
  return true;
}

TileSpan backdrop_tile_span(const BackdropPlan& plan, uint32_t cols, uint32_t rows) {
  // Rounds the far edge up to a whole tile: 128.2 becomes 129, and 129 / 64 rounds up to 3, so
  // column 2 is still included.
  auto up_div = [](float v, float d) { return sat_u32(std::ceil(std::ceil(v) / d)); };
  TileSpan s;
  s.c0 = sat_u32(std::trunc(plan.region.x)) / kTileW;
  s.c1 = std::min(cols, up_div(plan.region.z, 64.0f));
  s.r0 = sat_u32(std::trunc(plan.region.y)) / kTileH;
  s.r1 = std::min(rows, up_div(plan.region.w, 32.0f));
  return s;
}

// dirty must be in ascending order, since runs are found by comparing neighbours. Of 4 columns,
// tiles 1, 2, 5 and 6 make two runs with the same sides, the second joined below the first. Tiles
// 3 and 4 stay apart, being in different rows.
std::vector<DamageRect> damage_rects_from_tiles(std::span<const uint32_t> dirty, uint32_t cols, uint32_t width,
                                                uint32_t height) {
  std::vector<DamageRect> rects;
  size_t i = 0;
  while (i < dirty.size()) {
    const uint32_t s = dirty[i];
    uint32_t e = s;
    while (i + 1 < dirty.size() && dirty[i + 1] == e + 1 && dirty[i + 1] / cols == s / cols) e = dirty[++i];
    ++i;
    const uint32_t y0 = (s / cols) * kTileH;
    const DamageRect run{(s % cols) * kTileW, y0, std::min(width, (e % cols) * kTileW + kTileW),
                         std::min(height, y0 + kTileH)};
    bool joined = false;
    for (DamageRect& r : rects) {
      if (r.x0 == run.x0 && r.x1 == run.x1 && r.y1 == run.y0) {
        r.y1 = run.y1;
        joined = true;
        break;
      }
    }
    if (!joined) rects.push_back(run);
  }
  merge_damage_rects(rects);
  return rects;
}

// While more than eight are left, unites the pair whose common rectangle adds the least area
// outside both. Two 64 × 32 tiles with a tile's gap between them waste 6144 − 4096 = 2048.
void merge_damage_rects(std::vector<DamageRect>& rects) {
  auto area = [](const DamageRect& r) { return uint64_t{r.x1 - r.x0} * (r.y1 - r.y0); };
  while (rects.size() > 8) {
    size_t bi = 0, bk = 1;
    uint64_t best = UINT64_MAX;
    for (size_t i = 0; i < rects.size(); ++i) {
      for (size_t k = i + 1; k < rects.size(); ++k) {
        const DamageRect& a = rects[i];
        const DamageRect& b = rects[k];
        const uint64_t u = uint64_t{std::max(a.x1, b.x1) - std::min(a.x0, b.x0)} *
                           (std::max(a.y1, b.y1) - std::min(a.y0, b.y0));
        const uint64_t parts = area(a) + area(b);
        // Overlapping rectangles can sum to more than their union, where the unsigned difference
        // would wrap.
        const uint64_t waste = u > parts ? u - parts : 0;
        if (waste < best) {
          best = waste;
          bi = i;
          bk = k;
        }
      }
    }
    const DamageRect removed = rects[bk];
    // bk is greater than bi, so moving the last rectangle into its place never disturbs the one at
    // bi.
    rects[bk] = rects.back();
    rects.pop_back();
    DamageRect& a = rects[bi];
    a = {std::min(a.x0, removed.x0), std::min(a.y0, removed.y0), std::max(a.x1, removed.x1),
         std::max(a.y1, removed.y1)};
  }
}

}  // namespace zarn::cpu_boot
