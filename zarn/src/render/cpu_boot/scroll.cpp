/*
 * Detects a vertical scroll between two frames and reuses the last frame's pixels for it. Boxes
 * and glyphs vote on a shift in plan_scroll, which then has every tile tested: a tile may move
 * only if its instances pair up, in order, with those the last frame had over the source rows. The
 * plan is returned only if it leaves fewer tiles to paint than before. The copy works inside the
 * target itself, so the target must still hold the last frame's pixels. Throughout, row y of the
 * new frame comes from row y - dy of the old, so a negative dy moves content up.
 */
#include "zarn/src/render/cpu_boot/scroll.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "zarn-base/src/log.h"
#include "zarn/src/render/cpu_boot/clip.h"
#include "zarn/src/render/cpu_boot/damage.h"
#include "zarn/src/render/cpu_boot/opaque.h"

namespace zarn::cpu_boot {
namespace {

// Word positions of the vertical fields: rect.y, clip.y0, clip.y1.
constexpr int kRectY = 1, kClipY0 = 25, kClipY1 = 27;

// The assertion ties the word positions used here to a record of exactly 32 words.
void words_of(const Instance& in, uint32_t (&w)[32]) {
  static_assert(sizeof w == sizeof(Instance));
  std::memcpy(w, &in, sizeof w);
}

bool box_or_glyph(const Instance& in) {
  const InstanceKind kind = instance_kind(in);
  return kind == InstanceKind::Box || kind == InstanceKind::Glyph;
}

// Compares values, so 0.0 equals -0.0 and a NaN edge matches nothing, unlike the bitwise same_bits
// that groups the votes.
bool same_clip(const Vec4& a, const Vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// Every word equal but the vertical ones.
bool equal_but_y(const Instance& a, const Instance& b) {
  uint32_t wa[32], wb[32];
  words_of(a, wa);
  words_of(b, wb);
  for (int i = 0; i < 32; ++i) {
    if (i == kRectY || i == kClipY0 || i == kClipY1) continue;
    if (wa[i] != wb[i]) return false;
  }
  return true;
}

// Instances that agree on one shift within one clip. Two areas scrolling by the same amount are
// counted apart.
struct Vote {
  int32_t dy = 0;
  Vec4 clip;
  uint32_t count = 0;
};

// Saturates because casting a float outside the integer's range is undefined. As a float,
// 2147483647 rounds to 2^31, the first value that no longer fits.
int32_t to_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0f) return INT32_MIN;
  if (v >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

uint32_t to_u32_floor0(float v) { return sat_u32(std::max(v, 0.0f)); }

float largest_radius(const Vec4& r) {
  return std::max(std::max(std::fabs(r.x), std::fabs(r.y)), std::max(std::fabs(r.z), std::fabs(r.w)));
}

// The rows a proof has to cover: source, destination and whatever lies between them. span_bottom
// is past the last row, while the floats are centres of pixels inside.
struct Rows {
  int64_t span_top = 0, span_bottom = 0;
  float ab = 0, ac = 0;  // first and last pixel centre of the rows to prove
  float left = 0, right = 0;  // the tile's first and last pixel centre
};

bool span_holds(RowSpan s, const Rows& rows) { return s.left <= rows.left && s.right >= rows.right; }

uint32_t rows_u32(int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX)); }

bool clip_opaque_over(const Instance& in, const Rows& rows) {
  return clip_rows_opaque(unpack_clip(in), rows_u32(rows.span_top), rows_u32(rows.span_bottom));
}

// A band box paints only the rows of its window; every row to prove must be one of them.
bool band_rows_hold(const Instance& in, const Rows& rows) {
  if (!(in.uv.z < 0.0f)) return true;
  // The ceiling gives the first row whose centre is at or past the edge: an edge at 14.2 gives row
  // 14, whose centre is 14.5.
  const float top = std::ceil(in.rect.y + in.uv.y - 0.5f), bottom = std::ceil(in.rect.y + in.uv.w - 0.5f);
  return top <= static_cast<float>(rows.span_top) && bottom >= static_cast<float>(rows.span_bottom);
}

// A box that stayed put is painted alike in both frames, but the copy takes its pixels from other
// rows. That is right only if the box looks the same over all these rows: either the tile lies
// inside its opaque body, or the rows lie in its middle, away from the top and bottom.
bool unmoved_box_alike(const Instance& n, const Rows& rows) {
  if (!band_rows_hold(n, rows)) return false;
  const UnpackedClip clip = unpack_clip(n);
  const OpaqueInterior body = opaque_interior(n);
  bool inside = true;
  // The two outermost centres are enough, as a rounded rectangle is convex: a stretch inside it at
  // both rows is inside it at the rows between.
  for (float y : {rows.ab, rows.ac}) {
    if (!span_holds(clip_row_span(clip, y), rows) || !span_holds(rounded_rect_row_span(body, y), rows)) {
      inside = false;
      break;
    }
  }
  if (inside) return true;
  const bool plain = (n.uv.x == 0.0f && n.uv.y == 0.0f && n.uv.z == 0.0f && n.uv.w == 0.0f) || n.uv.z < 0.0f;
  if (!plain) return false;
  // With params.z 1, params.x 2 and a largest radius of 8, the margin is (1 + 2) × 4 + 8 + 4 = 24,
  // so a box from y 100 to 300 passes for centres from 124 to 276.
  const float m = (std::max(n.params.z, 0.5f) + std::max(n.params.x, 0.0f)) * 4.0f + largest_radius(n.radii) + 4.0f;
  return rows.ab >= n.rect.y + m && rows.ac <= n.rect.y + n.rect.w - m &&
         clip_rows_opaque(clip, rows_u32(rows.span_top), rows_u32(rows.span_bottom));
}

bool unmoved_shadow_alike(const Instance& n, const Rows& rows) {
  if (n.uv.z > 0.0f) return false;
  // Keeps the rows clear of the falloff and corners at both ends. With params.z 4, radius 10 and a
  // 200 × 100 rect it is 24 + 10 + 1 = 35, leaving centres 35 to 65 below the top.
  const float m = std::max(n.params.z, 0.01f) * 6.0f + std::min(std::fabs(n.radii.x), std::min(n.rect.z, n.rect.w) / 2.0f) + 1.0f;
  return rows.ab >= n.rect.y + m && rows.ac <= n.rect.y + n.rect.w - m && clip_opaque_over(n, rows);
}

bool unmoved_scope_alike(const ScrollInputs& in, uint32_t ni, uint32_t pi, const Rows& rows) {
  if (!scope_records_match(*in.bins, *in.last_bins, ni, pi, 0)) return false;
  // The match above found ni in scope_of, so at() cannot throw here.
  const ScopeRecord& s = in.bins->scopes[in.bins->scope_of.at(ni)];
  if (s.mode != ScopeMode::Isolated) return true;
  if (!(s.hole.w <= 0.0f)) return false;
  if (rows.span_top < s.bounds.y0 || rows.span_bottom > s.bounds.y1) return false;
  if (s.begin >= in.frame->instances.size()) return false;
  return clip_opaque_over(in.frame->instances[s.begin], rows);
}

// Whether an instance shows, in the tile's new rows, what its partner showed dy rows away. A moved
// instance must have moved by exactly dy; one that stayed must look the same over all the rows.
bool pair_passes(const ScrollInputs& in, int32_t dy, uint32_t ni, uint32_t pi, const Rows& rows) {
  const Instance& n = in.frame->instances[ni];
  const Instance& p = in.last[pi];
  const InstanceKind kind = instance_kind(n);
  // Relies on the enumerator order: EffectSlot and every kind after it are refused.
  if (kind >= InstanceKind::EffectSlot) return false;
  if (kind == InstanceKind::StrokeSegment || kind == InstanceKind::Triangle) return false;
  // The same record over rewritten picture rows or re-filled glyph texels shows other pixels.
  if (kind == InstanceKind::Image && image_rows_changed(in.frame->images, n)) return false;
  if (kind == InstanceKind::Glyph && in.atlas_changed) return false;
  const bool moved = std::memcmp(&n, &p, sizeof n) != 0;
  if (moved) {
    if (!equal_but_y(n, p)) return false;
    if (n.rect.y != p.rect.y + static_cast<float>(dy)) return false;
    const bool clip_along = n.clip.y == p.clip.y + static_cast<float>(dy) && n.clip.w == p.clip.w + static_cast<float>(dy);
    const bool clip_stayed = n.clip.y == p.clip.y && n.clip.w == p.clip.w;
    // The clip either travels with the content or stays, like a fixed viewport around scrolling
    // text. A clip that stayed must be opaque over source and destination rows, or its edge would
    // be copied along.
    if (!clip_along && !(clip_stayed && clip_opaque_over(n, rows))) return false;
    if (kind == InstanceKind::LayerBegin || kind == InstanceKind::LayerEnd) return scope_records_match(*in.bins, *in.last_bins, ni, pi, dy);
    return true;
  }
  switch (kind) {
    case InstanceKind::LayerBegin:
    case InstanceKind::LayerEnd:
      return unmoved_scope_alike(in, ni, pi, rows);
    case InstanceKind::Box:
      return unmoved_box_alike(n, rows);
    case InstanceKind::Shadow:
      return unmoved_shadow_alike(n, rows);
    // An unmoved glyph, for one, ends here: nothing shows its rows to be alike.
    default:
      return false;
  }
}

}  // namespace

// Instances that differ only vertically share a key. Different ones may collide, which can only
// sway the vote, since tiles are proved by comparing the words themselves.
uint64_t shift_key(const Instance& inst) {
  uint32_t w[32];
  words_of(inst, w);
  uint64_t h = 0;
  for (int i = 0; i < 32; ++i) {
    if (i == kRectY || i == kClipY0 || i == kClipY1) continue;
    h = hash_step(h, w[i]);
  }
  return h;
}

bool scope_records_match(const TileBins& now, const TileBins& last, uint32_t now_index, uint32_t last_index,
                         int32_t shift) {
  const auto a = now.scope_of.find(now_index);
  const auto b = last.scope_of.find(last_index);
  if (a == now.scope_of.end() || b == last.scope_of.end()) return false;
  const ScopeRecord& n = now.scopes[a->second];
  const ScopeRecord& p = last.scopes[b->second];
  if (n.mode != p.mode || n.additive != p.additive) return false;
  if (!(n.hole.x == p.hole.x && n.hole.y == p.hole.y && n.hole.z == p.hole.z && n.hole.w == p.hole.w)) return false;
  // Widened so that adding the shift to a bound cannot overflow.
  const int64_t s = shift;
  return n.bounds.x0 == p.bounds.x0 && n.bounds.x1 == p.bounds.x1 && int64_t{n.bounds.y0} == p.bounds.y0 + s &&
         int64_t{n.bounds.y1} == p.bounds.y1 + s;
}

bool scroll_tile_movable(const ScrollInputs& in, int32_t dy, uint32_t t) {
  const TileBins& bins = *in.bins;
  const TileBins& last = *in.last_bins;
  const int64_t height = in.frame->height, width = in.frame->width;
  if (bins.backdrop_tiles[t] == 1) return false;
  const uint32_t c = t % bins.cols, r = t / bins.cols;
  const int64_t dest_top = int64_t{r} * kTileH, dest_bottom = std::min(height, dest_top + kTileH);
  const int64_t src_top = dest_top - dy, src_bottom = dest_bottom - dy;
  // Source rows outside the frame hold no pixels to copy.
  if (src_top < 0 || src_bottom > height) return false;
  Rows rows;
  // For rows 64 to 96 and dy -10 the source is 74 to 106, so the span is 64 to 106 with centres
  // 64.5 to 105.5.
  rows.span_top = std::min(src_top, dest_top);
  rows.span_bottom = std::max(src_bottom, dest_bottom);
  rows.ab = static_cast<float>(rows.span_top) + 0.5f;
  rows.ac = static_cast<float>(rows.span_bottom) - 0.5f;
  const int64_t x0 = int64_t{c} * kTileW, x1 = std::min(width, x0 + kTileW);
  rows.left = static_cast<float>(x0) + 0.5f;
  rows.right = static_cast<float>(x1) - 0.5f;

  // The last frame's instances that can touch the source rows.
  const int64_t r0 = src_top / kTileH;
  // The source is at most one tile high, so it touches at most two tile rows, and the lists a and
  // b are enough.
  const int64_t r_end = (src_bottom + kTileH - 1) / kTileH;
  if (last.cols != bins.cols || r0 >= last.rows) return false;
  std::span<const uint32_t> a = tile_instances(last, static_cast<uint32_t>(r0 * last.cols + c));
  std::span<const uint32_t> b;
  if (r0 + 1 < r_end && r0 + 1 < last.rows) b = tile_instances(last, static_cast<uint32_t>((r0 + 1) * last.cols + c));
  auto overlaps = [&](uint32_t i) {
    const IRect& q = last.bounds[i];
    return !q.empty() && q.x0 < x1 && q.x1 > x0 && q.y0 < src_bottom && q.y1 > src_top;
  };
  size_t ia = 0, ib = 0;
  // Merges the two lists into one rising sequence without repeats: 2, 5, 9 and 5, 7 give 2, 5, 7,
  // 9. It needs each list in rising order, and passes over instances that miss the source rows.
  auto next_candidate = [&]() -> std::optional<uint32_t> {
    for (;;) {
      std::optional<uint32_t> pick;
      if (ia < a.size() && (ib >= b.size() || a[ia] <= b[ib])) {
        pick = a[ia];
        if (ib < b.size() && b[ib] == a[ia]) ++ib;
        ++ia;
      } else if (ib < b.size()) {
        pick = b[ib++];
      } else {
        return std::nullopt;
      }
      if (overlaps(*pick)) return pick;
    }
  };

  // Pairs by position, not by index, because painting order decides the pixels: instance 12 may
  // pair with 10 if something earlier in the stream went away.
  for (uint32_t ni : tile_instances(bins, t)) {
    const std::optional<uint32_t> pi = next_candidate();
    if (!pi || !pair_passes(in, dy, ni, *pi, rows)) return false;
  }
  // A leftover instance of the last frame would be copied along though it is gone from this one.
  return !next_candidate().has_value();
}

void mark_scroll_tiles(PaintThreads& pool, const ScrollInputs& in, int32_t dy, std::vector<uint8_t>& mask) {
  const TileBins& bins = *in.bins;
  mask.assign(size_t{bins.cols} * bins.rows, 0);
  std::atomic<uint32_t> next{0};
  pool.run(pool.worker_count(), [&] {
    // Each tile row is claimed once and each tile has its own byte, so the threads write without a
    // lock.
    for (uint32_t r = next.fetch_add(1); r < bins.rows; r = next.fetch_add(1)) {
      for (uint32_t c = 0; c < bins.cols; ++c) {
        const uint32_t t = r * bins.cols + c;
        mask[t] = scroll_tile_movable(in, dy, t) ? 1 : 0;
      }
    }
  });
}

std::optional<MovePlan> plan_scroll(PaintThreads& pool, const ScrollInputs& in, std::span<const uint8_t> dirty,
                                    uint64_t dirty_count) {
  const CpuFrame& frame = *in.frame;
  struct Entry {
    uint64_t key;
    uint32_t index;
  };
  std::vector<Entry> table;
  for (uint32_t i = 0; i < in.last.size(); ++i) {
    if (box_or_glyph(in.last[i])) table.push_back({shift_key(in.last[i]), i});
  }
  // Sorted by key for the binary search below; the index orders equal keys, so the result does not
  // depend on the sort.
  std::sort(table.begin(), table.end(),
            [](const Entry& x, const Entry& y) { return x.key != y.key ? x.key < y.key : x.index < y.index; });

  std::vector<Vote> votes;
  const float height = static_cast<float>(frame.height);
  for (const Instance& n : frame.instances) {
    if (!box_or_glyph(n)) continue;
    const uint64_t key = shift_key(n);
    auto it = std::lower_bound(table.begin(), table.end(), key, [](const Entry& e, uint64_t k) { return e.key < k; });
    std::optional<float> best;
    for (; it != table.end() && it->key == key; ++it) {
      const Instance& p = in.last[it->index];
      if (!same_clip(p.clip, n.clip)) continue;
      const float dy = n.rect.y - p.rect.y;
      // Only whole-pixel shifts shorter than the frame can be made by copying rows. A NaN
      // difference fails here too.
      if (dy - std::trunc(dy) != 0.0f || !(std::fabs(dy) < height)) continue;
      // Repeated content matches several partners, and the nearest wins: if equal rows at 100 and
      // 120 are now at 95 and 115, both vote -5. An instance that stayed votes 0.
      if (!best || std::fabs(dy) < std::fabs(*best)) best = dy;
    }
    if (!best) continue;
    const int32_t dy = to_i32(*best);
    auto v = std::find_if(votes.begin(), votes.end(),
                          [&](const Vote& x) { return x.dy == dy && same_bits(x.clip, n.clip); });
    if (v != votes.end()) {
      v->count += 1;
    } else {
      votes.push_back({dy, n.clip, 1});
    }
  }
  const Vote* winner = nullptr;
  for (const Vote& v : votes) {
    // On a tie the shift first voted for later in the stream wins.
    if (v.dy != 0 && (!winner || v.count >= winner->count)) winner = &v;
  }
  if (!winner || winner->count < 8) return std::nullopt;
  for (const Vote& v : votes) {
    // Unmoved instances in the same clip count against the shift: 12 moved against 12 still gives
    // no plan, 12 against 11 goes on.
    if (v.dy == 0 && same_bits(v.clip, winner->clip) && v.count >= winner->count) return std::nullopt;
  }

  const float W = static_cast<float>(frame.width), H = height, dy = static_cast<float>(winner->dy);
  const Vec4& c = winner->clip;
  const float x0p = std::max(c.x + 0.5f, 0.0f), y0p = std::max(c.y + 0.5f, 0.0f);
  const float x1p = std::min(c.z - 0.5f, W), y1p = std::min(c.w - 0.5f, H);
  // Keeps rows whose source lies in the clip as well. A clip from 100 to 300 with dy -10 gives lo
  // 100.5 and hi 289.5, hence rows 100 up to 290, read from 110 up to 300.
  const float lo = std::max(y0p, y0p + dy), hi = std::min(y1p, y1p + dy);
  MovePlan plan;
  plan.dy = winner->dy;
  plan.x0 = to_u32_floor0(std::ceil(x0p - 0.5f));
  plan.y0 = to_u32_floor0(std::ceil(lo - 0.5f));
  plan.x1 = to_u32_floor0(std::floor(x1p - 0.5f) + 1.0f);
  plan.y1 = to_u32_floor0(std::floor(hi - 0.5f) + 1.0f);
  const TileBins& bins = *in.bins;
  if (plan.x1 <= plan.x0 || plan.y1 <= plan.y0 || in.last_bins->cols != bins.cols) return std::nullopt;

  mark_scroll_tiles(pool, in, plan.dy, plan.moved);
  uint64_t recount = 0;
  for (uint32_t t = 0; t < bins.cols * bins.rows; ++t) {
    const uint64_t tx = uint64_t{t % bins.cols} * kTileW, ty = uint64_t{t / bins.cols} * kTileH;
    const bool in_region = tx < plan.x1 && tx + kTileW > plan.x0 && ty < plan.y1 && ty + kTileH > plan.y0;
    if (in_region) {
      // Inside the region a tile that cannot move counts as painting work even if it was not
      // dirty; outside it the dirty flags stand.
      recount += bins.backdrop_tiles[t] == 1 || plan.moved[t] == 0 ? 1 : 0;
    } else {
      recount += dirty[t];
    }
  }
  // With 40 dirty tiles, a plan that leaves 39 is taken and one that leaves 40 is not worth the
  // copying.
  if (recount >= dirty_count) return std::nullopt;
  return plan;
}

void move_scrolled_tiles(PaintThreads& pool, const FramePixels& target, uint32_t cols, uint32_t rows, int32_t dy,
                         std::span<const uint8_t> moved) {
  uint64_t m = 0;
  for (uint8_t b : moved) m += b;
  const uint64_t width = target.width, height = target.height, stride = target.stride;
  std::atomic<uint32_t> next{0};
  pool.run(std::min<uint64_t>(pool.worker_count(), m / 24), [&] {
    // Threads claim whole columns because a copy stays within its column: none of them touches
    // another's bytes, and one thread keeps the order of rows.
    for (uint32_t c = next.fetch_add(1); c < cols; c = next.fetch_add(1)) {
      const uint64_t b0 = uint64_t{c} * kTileW * 4, b1 = std::min(width, uint64_t{c} * kTileW + kTileW) * 4;
      if (b1 <= b0) continue;
      auto copy_row = [&](int64_t y) {
        const int64_t from = y - dy;
        if (from < 0 || from >= static_cast<int64_t>(height) || y < 0 || y >= static_cast<int64_t>(height))
          fatal("a scrolled row outside the frame");
        const uint64_t dst = uint64_t(y) * stride + b0, src = uint64_t(from) * stride + b0;
        // Checked before the copy, against the later of the two rows, so that neither the read nor
        // the write leaves the buffer.
        if (std::max(dst, src) + (b1 - b0) > target.len) fatal("a scrolled row outside the target");
        std::memmove(target.pixels + dst, target.pixels + src, b1 - b0);
      };
      for (uint32_t k = 0; k < rows; ++k) {
        // Rows are written only after they have served as a source. With dy -10, row 64 reads row
        // 74, which is overwritten later, so the walk goes down; a positive dy needs the reverse,
        // for tiles here and for the rows within each below.
        const uint32_t r = dy <= 0 ? k : rows - 1 - k;
        // A tile that is not moved may still be the source of others, so it must not be repainted
        // until the copies are done.
        if (moved[size_t{r} * cols + c] == 0) continue;
        const int64_t top = int64_t{r} * kTileH, bottom = std::min<int64_t>(height, top + kTileH);
        if (dy <= 0) {
          for (int64_t y = top; y < bottom; ++y) copy_row(y);
        } else {
          for (int64_t y = bottom - 1; y >= top; --y) copy_row(y);
        }
      }
    }
  });
}

}  // namespace zarn::cpu_boot
