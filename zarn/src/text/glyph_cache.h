#pragma once
// The per-layout glyph cache: for each layout painted again and again, the glyphs of the lines
// already walked and the atlas placement each glyph got last, replayed into the frame's draw
// records without walking runs or touching fonts. Lines are prepared when they first become
// visible. Entries are keyed by the layout's identity, which their weak handle keeps from being
// reused while they exist, so a new layout never meets another one's glyphs. UI thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zarn/src/text/atlas_placement.h"
#include "zarn/src/text/glyph_raster.h"
#include "zarn/src/text/layout_data.h"

namespace zarn {

struct GlyphState;

enum class PreparedState : uint8_t { Nothing = 0, Placed = 1, Empty = 2 };

struct PreparedGlyph {
  uint32_t glyph_id = 0;
  float pen_x = 0;  // within the line: the item's x plus the advances before the glyph
  float x_offset = 0, y_offset = 0;
  uint32_t byte_offset = 0;  // 0 without the offsets flag
  AtlasPlacement placement;  // Placed
  uint8_t subpixel = 0;
  float mask_scale = 1;
  uint16_t run = 0;           // into the entry's runs
  uint16_t position_key = 0;  // y phase << 8 | x phase, as rasterized
  PreparedState state = PreparedState::Nothing;
};

struct PreparedRun {
  GlyphRunFont font;
  float baseline = 0;  // layout units
  uint32_t coord_start = 0, coord_end = 0;  // into the entry's coordinates
};

inline constexpr uint32_t kUnpreparedLine = 0xffffffffu;

struct LayoutGlyphs {
  std::vector<uint8_t> luma;  // the luma class bytes it was built for, checked on every hit
  std::vector<std::pair<uint32_t, uint32_t>> lines;  // glyph range per line, or unprepared
  std::vector<PreparedGlyph> glyphs;
  std::vector<PreparedRun> runs;
  std::vector<int16_t> coords;
  LayoutWeak<TextLayoutData> layout;
  uint64_t atlas_generation = 0;
  uint64_t last_used = 0;
  float scale = 0;
  bool offsets = false;
};

struct GlyphCacheKey {
  const void* layout = nullptr;  // the layout handle's identity
  uint64_t luma_hash = 0;        // FNV-1a of the luma class bytes
  uint8_t mode_key = 0;
  bool operator==(const GlyphCacheKey&) const = default;
};
struct GlyphCacheKeyHash {
  size_t operator()(const GlyphCacheKey& k) const;
};

struct GlyphCache {
  std::unordered_map<GlyphCacheKey, LayoutGlyphs, GlyphCacheKeyHash> entries;
  std::optional<LayoutGlyphs> spare;  // a removed entry kept for its allocations
  uint64_t cost = 0;
  uint64_t frame = 0;
  uint64_t prepared_lines = 0;
};

inline constexpr uint64_t kGlyphCacheEntryLimit = 4096;
inline constexpr uint64_t kGlyphCacheCostLimit = 8388608;
inline constexpr uint64_t kGlyphCacheEntryTarget = 3072;
inline constexpr uint64_t kGlyphCacheCostTarget = 6291456;
inline constexpr uint64_t kSpareGlyphBytes = 2097152;
inline constexpr uint64_t kPreparedGlyphBytes = 56;
// An entry with more glyphs is rebuilt rather than grown: its list stays near 2 MiB.
inline constexpr uint64_t kGlyphCacheRebuildGlyphs = 37449;

uint64_t fnv1a64(std::span<const uint8_t> bytes);
uint64_t layout_glyphs_cost(const LayoutGlyphs& v);

// Appends the records of the layout's visible lines (layout units) as draw_glyph_run would.
void glyph_cache_get(GlyphState& g, const TextLayout& layout, float origin_x, float origin_y, bool offsets,
                     std::vector<GlyphDrawRecord>& out, float scale, float visible_top, float visible_bottom);

// Marks the layout's entry used this frame, as a draw from it does: a painter that kept what it
// drew from the entry last frame keeps the entry as drawing again would.
void glyph_cache_touch(GlyphState& g, const TextLayout& layout);

// Every line unprepared, glyphs, runs and coordinates emptied; capacities kept.
void glyph_cache_reset(LayoutGlyphs& v, size_t line_count);
// Keeps a removed entry's allocations: the spare is the largest within 2 MiB of glyphs.
void glyph_cache_recycle(std::optional<LayoutGlyphs>& spare, LayoutGlyphs value);
// Once per frame: dead layouts go, then the oldest entries while over budget.
void glyph_cache_trim(GlyphCache& cache);
// Every entry of the layout goes (its lines are about to be broken again in place).
void glyph_cache_remove_layout(GlyphCache& cache, const TextLayout& layout);
// Every entry of a layout whose identity `kept` lacks goes; answers how many went.
size_t glyph_cache_keep_layouts(GlyphCache& cache, const std::unordered_set<const void*>& kept);
// Empties the cache and drops the spare.
void glyph_cache_clear(GlyphCache& cache);

}  // namespace zarn
