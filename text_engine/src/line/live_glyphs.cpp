/*
 * Turns a laid-out text into a glyph table that is looked up by grapheme, and caches such tables
 * under a 64-bit key. Building walks the lines, their items and the glyphs of each run in drawing
 * order, then regroups the glyphs by the grapheme that owns them. Entries i and i + 1 bound the
 * glyphs of grapheme i, which is why a sentinel entry closes the list. The cache shares finished
 * tables as const and stamps an entry with the current frame on each use.
 */
#include "text_engine/src/line/live_glyphs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text_engine/src/graphemes.h"

namespace text_engine {

namespace {

constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;
constexpr uint64_t kSeed = 0x243f6a8885a308d3ull;

uint64_t fold(uint64_t a, uint64_t b) {
  __extension__ typedef unsigned __int128 u128;
  const u128 p = u128(a) * b;
  return uint64_t(p >> 64) ^ uint64_t(p);
}

}  // namespace

uint64_t live_text_key(uint64_t identity, uint64_t layout_key) {
  const uint64_t x0 = identity ^ kSeed;
  const uint64_t h = layout_key ^ fold(x0, kMul) ^ kSeed;
  return fold(h, kMul);
}

// 10 glyphs cost 64 × 10 + 2048 = 2688; the sum is taken in 64 bits and clamped so that a huge
// count cannot wrap to a small cost.
uint32_t live_text_cost(size_t glyph_count) {
  const uint64_t c = 64 * uint64_t(glyph_count) + 2048;
  return uint32_t(std::min<uint64_t>(c, 4294967295ull));
}

float live_text_sentinel_x(float width) { return std::ceil(width - 0.001f); }

std::shared_ptr<const LiveTextGlyphTable> build_live_text_table(std::shared_ptr<const TextLayout> layout,
                                                                std::string_view text) {
  auto table = std::make_shared<LiveTextGlyphTable>();
  table->text = std::string(text);
  const TextLayout& l = *layout;
  const std::vector<uint32_t> starts = grapheme_starts(text);
  std::vector<float> left(starts.size(), std::numeric_limits<float>::infinity());
  std::vector<uint32_t> owner;
  for (uint32_t li = 0; li < l.lines.size(); ++li) {
    LineItemsIter it = line_items(l, li);
    while (auto el = line_items_next(it)) {
      const GlyphRunView* v = std::get_if<GlyphRunView>(&*el);
      if (!v) continue;
      LiveRun run;
      run.font = run_normalized_coords(*v, run.coords);
      run.baseline = v->y;
      const uint32_t run_index = uint32_t(table->runs.size());
      table->runs.push_back(std::move(run));
      GlyphRunWalk w = glyph_run_view(*v, l.line_items[v->item].level & 1);
      float pen = v->x;
      while (auto g = glyph_run_glyphs_next(w)) {
        const uint64_t byte = l.data.chars[l.data.clusters[g->cluster].char_start].offset;
        // The owner is the last grapheme that starts at or before the byte: with starts 0, 1, 4,
        // byte 2 belongs to grapheme 1.
        auto up = std::upper_bound(starts.begin(), starts.end(), uint32_t(byte));
        const uint32_t grapheme = up == starts.begin() ? 0 : uint32_t(up - starts.begin()) - 1;
        const float x = pen + g->x;
        table->glyphs.push_back(LiveGlyph{g->id, x, run_index});
        owner.push_back(grapheme);
        if (grapheme < left.size()) left[grapheme] = std::min(left[grapheme], x);
        pen += g->advance;
      }
    }
  }
  // Group the glyphs by grapheme, keeping the drawing order within each.
  std::vector<uint32_t> order(table->glyphs.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return owner[a] < owner[b]; });
  std::vector<LiveGlyph> sorted;
  std::vector<uint32_t> sorted_owner;
  for (uint32_t i : order) {
    sorted.push_back(table->glyphs[i]);
    sorted_owner.push_back(owner[i]);
  }
  table->glyphs = std::move(sorted);
  float prev_x = 0;
  for (uint32_t g = 0; g < starts.size(); ++g) {
    // A grapheme without glyphs, such as one shaped into its neighbour's ligature, takes the
    // previous entry's x. Others snap to 1/64: 10.01 becomes 641/64 = 10.015625.
    const float x = std::isfinite(left[g]) ? std::round(left[g] * 64.0f) * 0.015625f : prev_x;
    // For a grapheme without glyphs this is the start of the next one's, so its range comes out
    // empty.
    const uint32_t first =
        uint32_t(std::lower_bound(sorted_owner.begin(), sorted_owner.end(), g) - sorted_owner.begin());
    table->entries.push_back(LiveEntry{starts[g], x, first});
    prev_x = x;
  }
  table->entries.push_back(
      LiveEntry{uint32_t(text.size()), live_text_sentinel_x(l.width), uint32_t(table->glyphs.size())});
  table->layout = std::move(layout);
  return table;
}

std::shared_ptr<const LiveTextGlyphTable> live_text_glyph_table(LiveTextCache& cache, uint64_t key,
                                                                std::string_view text,
                                                                const std::function<TextLayout()>& lay_out) {
  // An entry with the right key but another text counts as a miss and is replaced below; holders
  // of the old table keep it alive through their pointer.
  if (auto it = cache.entries.find(key); it != cache.entries.end() && it->second.table->text == text) {
    it->second.stamp = cache.frame;
    return it->second.table;
  }
  auto layout = std::make_shared<const TextLayout>(lay_out());
  auto table = build_live_text_table(std::move(layout), text);
  cache.entries[key] = LiveTextCache::Entry{table, cache.frame, live_text_cost(table->glyphs.size())};
  return table;
}

}  // namespace text_engine
