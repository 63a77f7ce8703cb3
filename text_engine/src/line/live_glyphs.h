#pragma once
// Live text: a single-line text laid out once, its glyphs grouped by grapheme, so that a
// changing value is redrawn grapheme by grapheme; kept in a per-runtime cache.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text_engine/src/line/line_items.h"

namespace text_engine {

struct LiveGlyph {
  uint32_t id = 0;
  float x = 0;  // the glyph's pen x plus its own x offset
  uint32_t run = 0;
};

struct LiveEntry {
  uint32_t key = 0;  // byte offset of the grapheme
  float x = 0;       // its left x, in 1/64ths
  uint32_t start = 0;
};

struct LiveRun {
  GlyphRunFont font;
  std::vector<int16_t> coords;
  float baseline = 0;  // the run's baseline, layout units from the layout's top
};

struct LiveTextGlyphTable {
  std::shared_ptr<const TextLayout> layout;
  std::string text;  // compared on a cache hit: keys alone may collide
  std::vector<LiveRun> runs;
  std::vector<LiveGlyph> glyphs;
  std::vector<LiveEntry> entries;  // ascending keys, closed by the sentinel
};

uint64_t live_text_key(uint64_t identity, uint64_t layout_key);
uint32_t live_text_cost(size_t glyph_count);
float live_text_sentinel_x(float layout_width);

std::shared_ptr<const LiveTextGlyphTable> build_live_text_table(std::shared_ptr<const TextLayout> layout,
                                                                std::string_view text);

struct LiveTextCache {
  struct Entry {
    std::shared_ptr<const LiveTextGlyphTable> table;
    uint32_t stamp = 0;
    uint32_t cost = 0;
  };
  std::unordered_map<uint64_t, Entry> entries;
  uint32_t frame = 0;  // the stamp a use gives its entry: the commit generation
};

// The table of the text under the key; on a miss `lay_out` lays it out without a width.
std::shared_ptr<const LiveTextGlyphTable> live_text_glyph_table(LiveTextCache& cache, uint64_t key,
                                                                std::string_view text,
                                                                const std::function<TextLayout()>& lay_out);

}  // namespace text_engine
