/*
 * Measures and draws a live text from a glyph table sorted by key. Both functions add up the
 * advances from advance_of, so the width agrees with where the pen ends.
 */
#include "zarn/src/runtime/paint/live_text_paint.h"

#include <algorithm>

#include "zarn/src/text/glyph_emit.h"

namespace zarn {

namespace {

// The entry of `key` and the advance up to the grapheme after it in the table's layout.
float advance_of(const text_engine::LiveTextGlyphTable& table, uint32_t key, float* left) {
  const auto& entries = table.entries;
  auto e = std::lower_bound(entries.begin(), entries.end(), key,
                            [](const text_engine::LiveEntry& a, uint32_t k) { return a.key < k; });
  // The advance is the distance to the next entry, so the last entry has none and, like a missing
  // key, gives 0 for both results.
  if (e == entries.end() || e + 1 == entries.end() || e->key != key) return *left = 0, 0.0f;
  *left = e->x;
  return std::max((e + 1)->x - e->x, 0.0f);
}

}  // namespace

float live_text_width(const LiveTableHold& hold) {
  float w = 0, left = 0;
  for (const LiveTableHold::Key& k : hold.keys) w += advance_of(*hold.table, k.key, &left);
  return w;
}

void live_text_emit(GlyphState& g, const LiveTableHold& hold, float x, float y, std::vector<GlyphDrawRecord>& out,
                    float scale) {
  float pen = 0;
  for (const LiveTableHold::Key& k : hold.keys) {
    float left = 0;
    const float advance = advance_of(*hold.table, k.key, &left);
    const size_t first = out.size();
    // Shifts the table's layout so that this entry lands on the pen: x 100, scale 2, pen 12 and
    // left 30 give 64, and 64 + 2 × 30 = 124 = 100 + 2 × 12.
    const float origin = scale == 1.0f ? x + (pen - left) : x + scale * (pen - left);
    emit_live_text_glyphs(g, *hold.table, k.key, origin, y, out, scale);
    for (size_t i = first; i < out.size(); ++i) out[i].byte_offset = k.offset;
    pen += advance;
  }
}

}  // namespace zarn
