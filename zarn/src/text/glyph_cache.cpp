/*
 * Remembers, per layout, where each glyph sits and which atlas box holds its mask, so that
 * redrawing a layout mostly skips walking and rasterizing. glyph_cache_get finds or creates the
 * entry, prepares visible lines on first sight and replays them into draw records. Glyph positions
 * are kept unscaled and without the origin, so a moved layout reuses them. glyph_cache_trim
 * advances the frame counter that the busy test and the eviction order rely on, and brings the
 * cache back under its limits.
 */
#include "zarn/src/text/glyph_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zarn/src/text/face_key.h"
#include "zarn/src/text/glyph_emit.h"
#include "zarn/src/text/glyph_state.h"

namespace zarn {

namespace {

// Unsigned subtraction that stops at 0, so a cost estimate that has drifted cannot wrap to a huge
// number.
uint64_t sub_floor0(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

GlyphCacheKey key_for(const GlyphState& g, const TextLayout& layout) {
  return GlyphCacheKey{layout.identity(), fnv1a64(g.luma_classes), render_mode_code(g)};
}

void prepare_line(GlyphState& g, LayoutGlyphs& v, const TextLayoutData& layout, uint32_t line) {
  const uint32_t first = uint32_t(v.glyphs.size());
  uint16_t run_index = 0;
  walk_line_glyphs(
      layout, line, v.offsets, g.walk,
      [&](const WalkedRun& r, std::span<const int16_t> coords) {
        PreparedRun pr;
        pr.font = r.font;
        pr.baseline = r.baseline;
        // Ranges are stored as indexes, since the vector may reallocate as later runs are added.
        pr.coord_start = uint32_t(v.coords.size());
        v.coords.insert(v.coords.end(), coords.begin(), coords.end());
        pr.coord_end = uint32_t(v.coords.size());
        run_index = uint16_t(std::min<size_t>(v.runs.size(), 0xffff));
        v.runs.push_back(std::move(pr));
      },
      [&](const WalkedGlyph& gl) {
        PreparedGlyph p;
        p.glyph_id = gl.id;
        p.pen_x = gl.pen_x;
        p.x_offset = gl.x_offset;
        p.y_offset = gl.y_offset;
        p.byte_offset = gl.byte_offset;
        p.run = run_index;
        v.glyphs.push_back(p);
      });
  v.lines[line] = {first, uint32_t(v.glyphs.size())};
}

// Turns a prepared line into draw records, rasterizing just the glyphs whose cached result does
// not fit the current position.
void replay_line(GlyphState& g, LayoutGlyphs& v, uint32_t line, float origin_x, float origin_y, float scale,
                 std::vector<GlyphDrawRecord>& out) {
  if (v.atlas_generation != g.atlas.generation) {
    // A page went or came: cached placements may point into released boxes.
    v.atlas_generation = g.atlas.generation;
    // Resets the glyphs of all prepared lines, not just this one, because the generation is
    // recorded once for the whole entry.
    for (PreparedGlyph& p : v.glyphs) p.state = PreparedState::Nothing;
  }
  const auto [first, end] = v.lines[line];
  // Larger than any 16-bit run index, so the first glyph always sets up its run.
  uint32_t current = 0xffffffffu;
  float baseline_y = 0;
  GlyphQuantizer quantizer;
  for (uint32_t i = first; i < end; ++i) {
    PreparedGlyph& p = v.glyphs[i];
    const PreparedRun& run = v.runs[p.run];
    if (p.run != current) {
      current = p.run;
      // The baseline is rounded to a whole pixel once per run: 10.4 at scale 1.5 with origin 3
      // gives 18.6, hence 19.
      baseline_y = std::round(run.baseline * scale + origin_y);
      quantizer = glyph_quantizer(g, run.font.font_size * scale);
    }
    const float x = glyph_pixel_x(origin_x, scale, p.pen_x, p.x_offset);
    const float y = glyph_pixel_y(baseline_y, scale, p.y_offset);
    const GlyphPosition pos = glyph_quantize(quantizer, x, y);
    // An Empty glyph with a matching key also ends here: it draws nothing and needs no new
    // attempt.
    if (p.state != PreparedState::Nothing && p.position_key == pos.key()) {
      if (p.state == PreparedState::Placed) {
        // A replayed glyph bypasses the rasterizer, so its use of the atlas page is reported here.
        atlas_mark_used(g.atlas, p.placement.page, p.placement.w, p.placement.h);
        out.push_back(mask_record(pos.ipx, pos.ipy, p.placement, p.subpixel, p.mask_scale, p.byte_offset,
                                  run.font.color_index));
      }
      continue;
    }
    const std::span<const int16_t> coords(v.coords.data() + run.coord_start, run.coord_end - run.coord_start);
    const GlyphRasterResult r = rasterize_glyph(g, run.font, coords, p.glyph_id, scale, x, y, p.byte_offset, out);
    p.position_key = r.position_key();
    switch (r.status) {
      case GlyphRasterStatus::Placed:
        p.state = PreparedState::Placed;
        p.placement = r.placement;
        p.subpixel = r.subpixel;
        p.mask_scale = r.mask_scale;
        break;
      case GlyphRasterStatus::Empty:
        p.state = PreparedState::Empty;
        break;
      case GlyphRasterStatus::NotCacheable:
        // Leaving the state at Nothing makes the next replay ask the rasterizer again.
        p.state = PreparedState::Nothing;
        g.glyphs_asked_again += 1;
        break;
    }
  }
}

// Records the conditions the entry is prepared for, then empties it; its lines are prepared again
// as they become visible.
void rebuild(LayoutGlyphs& v, const GlyphState& g, float scale, bool offsets, size_t lines) {
  v.luma = g.luma_classes;
  v.scale = scale;
  v.offsets = offsets;
  glyph_cache_reset(v, lines);
}

}  // namespace

size_t GlyphCacheKeyHash::operator()(const GlyphCacheKey& k) const {
  uint64_t h = hash_mix(0, uint64_t(reinterpret_cast<uintptr_t>(k.layout)));
  h = hash_mix(h, k.luma_hash);
  return size_t(hash_mix(h, k.mode_key));
}

// FNV-1a in 64 bits. Different inputs can share a hash, which is why glyph_cache_get also compares
// the luma classes themselves.
uint64_t fnv1a64(std::span<const uint8_t> bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

// An estimate in bytes, counted from capacities because cleared vectors keep their memory.
uint64_t layout_glyphs_cost(const LayoutGlyphs& v) {
  return v.luma.capacity() + 8 * v.lines.capacity() + kPreparedGlyphBytes * v.glyphs.capacity() +
         64 * v.runs.capacity() + 2 * v.coords.capacity() + 528;
}

// Marks each line unprepared and clears the arrays without giving up their capacity.
void glyph_cache_reset(LayoutGlyphs& v, size_t line_count) {
  v.lines.assign(line_count, {kUnpreparedLine, kUnpreparedLine});
  v.glyphs.clear();
  v.coords.clear();
  v.runs.clear();
}

// Keeps one retired entry so that the next new layout can reuse its buffers. Oversized buffers are
// let go, and of two candidates the one with the larger glyph capacity stays.
void glyph_cache_recycle(std::optional<LayoutGlyphs>& spare, LayoutGlyphs value) {
  const uint64_t bytes = kPreparedGlyphBytes * value.glyphs.capacity();
  if (bytes > kSpareGlyphBytes) return;
  if (spare && spare->glyphs.capacity() >= value.glyphs.capacity()) return;
  value.layout.reset();
  value.runs.clear();  // their font handles go now
  spare = std::move(value);
}

// Appends the layout's visible glyphs to out, from the cache where possible.
void glyph_cache_get(GlyphState& g, const TextLayout& layout, float origin_x, float origin_y, bool offsets,
                     std::vector<GlyphDrawRecord>& out, float scale, float visible_top, float visible_bottom) {
  GlyphCache& cache = g.glyph_cache;
  const TextLayoutData& data = *layout;
  const GlyphCacheKey key = key_for(g, layout);
  auto it = cache.entries.find(key);
  uint64_t old_cost = 0;
  if (it == cache.entries.end()) {
    // A spare still holds old contents; rebuild below clears them before use.
    LayoutGlyphs v = cache.spare ? std::move(*cache.spare) : LayoutGlyphs{};
    cache.spare.reset();
    v.layout = LayoutWeak<TextLayoutData>(layout);
    v.atlas_generation = g.atlas.generation;
    rebuild(v, g, scale, offsets, data.lines.size());
    it = cache.entries.emplace(key, std::move(v)).first;
  } else {
    LayoutGlyphs& v = it->second;
    old_cost = layout_glyphs_cost(v);
    // Comparing bits makes a NaN scale equal to itself, so it does not force a rebuild on every
    // call.
    const bool same = std::bit_cast<uint32_t>(v.scale) == std::bit_cast<uint32_t>(scale) && v.offsets == offsets &&
                      v.luma == g.luma_classes;
    // Busy means used in this frame or the one before: last used in 9, the entry is busy in frame
    // 10 and may be rebuilt in 11. Without this, two callers at different scales would discard
    // each other's work in turn.
    if (!same && v.last_used + 1 >= cache.frame) {
      // Another caller keeps this entry busy at its own scale: this call goes uncached.
      draw_glyph_run(g, data, origin_x, origin_y, offsets, out, scale, visible_top, visible_bottom);
      return;
    }
    // Prepared lines are never removed singly, so scrolling through a long layout grows the entry
    // until this limit starts it afresh.
    if (!same || v.glyphs.size() > kGlyphCacheRebuildGlyphs || v.lines.size() != data.lines.size())
      rebuild(v, g, scale, offsets, data.lines.size());
  }
  LayoutGlyphs& v = it->second;
  v.last_used = cache.frame;
  const auto [first, end] = visible_lines(data, visible_top, visible_bottom);
  for (uint32_t line = first; line < end; ++line) {
    if (v.lines[line].first == kUnpreparedLine) {
      prepare_line(g, v, data, line);
      cache.prepared_lines += 1;
    }
    replay_line(g, v, line, origin_x, origin_y, scale, out);
  }
  // Replaces this entry's old share of the total: 10000 with an entry grown from 2000 to 3000
  // becomes 11000.
  cache.cost = sub_floor0(cache.cost + layout_glyphs_cost(v), old_cost);
}

// Marks an entry as used in this frame without drawing it, which delays its eviction.
void glyph_cache_touch(GlyphState& g, const TextLayout& layout) {
  GlyphCache& cache = g.glyph_cache;
  if (auto it = cache.entries.find(key_for(g, layout)); it != cache.entries.end()) it->second.last_used = cache.frame;
}

// Begins a new frame. Entries of expired layouts go first; if a limit is still exceeded, the least
// recently used follow.
void glyph_cache_trim(GlyphCache& cache) {
  cache.spare.reset();
  cache.frame += 1;
  const size_t before = cache.entries.size();
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    if (it->second.layout.expired()) {
      glyph_cache_recycle(cache.spare, std::move(it->second));
      it = cache.entries.erase(it);
    } else {
      ++it;
    }
  }
  if (cache.entries.size() != before) {
    cache.cost = 0;
    for (const auto& [k, v] : cache.entries) cache.cost += layout_glyphs_cost(v);
  }
  // Eviction starts above the limits but runs down to the separate targets, and stops once both
  // count and cost meet them.
  if (cache.entries.size() <= kGlyphCacheEntryLimit && cache.cost <= kGlyphCacheCostLimit) return;
  std::vector<std::pair<uint64_t, GlyphCacheKey>> order;
  order.reserve(cache.entries.size());
  for (const auto& [k, v] : cache.entries) order.emplace_back(v.last_used, k);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [used, k] : order) {
    if (cache.entries.size() <= kGlyphCacheEntryTarget && cache.cost <= kGlyphCacheCostTarget) break;
    auto it = cache.entries.find(k);
    cache.cost = sub_floor0(cache.cost, layout_glyphs_cost(it->second));
    glyph_cache_recycle(cache.spare, std::move(it->second));
    cache.entries.erase(it);
  }
}

// One layout can have several entries, differing in luma classes or render mode, so the whole map
// is scanned.
void glyph_cache_remove_layout(GlyphCache& cache, const TextLayout& layout) {
  const void* id = layout.identity();
  bool removed = false;
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    if (it->first.layout == id) {
      glyph_cache_recycle(cache.spare, std::move(it->second));
      it = cache.entries.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (!removed) return;
  cache.cost = 0;
  for (const auto& [k, v] : cache.entries) cache.cost += layout_glyphs_cost(v);
}

// Drops entries whose layout is not in the set and returns how many went. The pointers are
// compared, never dereferenced.
size_t glyph_cache_keep_layouts(GlyphCache& cache, const std::unordered_set<const void*>& kept) {
  size_t removed = 0;
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    if (kept.count(it->first.layout)) {
      ++it;
      continue;
    }
    glyph_cache_recycle(cache.spare, std::move(it->second));
    it = cache.entries.erase(it);
    ++removed;
  }
  if (removed == 0) return 0;
  cache.cost = 0;
  for (const auto& [k, v] : cache.entries) cache.cost += layout_glyphs_cost(v);
  return removed;
}

// Unlike the removals above, this keeps no spare, so the buffers are freed; the frame counter runs
// on.
void glyph_cache_clear(GlyphCache& cache) {
  cache.entries.clear();
  cache.spare.reset();
  cache.cost = 0;
}

}  // namespace zarn
