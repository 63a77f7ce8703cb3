#include "zarn/src/text/text_frame.h"

#include <atomic>

#include "zarn/src/text/text_state.h"

namespace zarn {

namespace {

std::atomic<uint8_t> g_text_mode_code{0};

}  // namespace

void publish_text_mode_code(uint8_t code) { g_text_mode_code.store(code, std::memory_order_relaxed); }

uint8_t published_text_mode_code() { return g_text_mode_code.load(std::memory_order_relaxed); }

std::optional<uint8_t> resolve_requested_mode(const GlyphState& g, uint8_t requested) {
  if (requested == 8) return g.text_mode_code == 1 && published_text_mode_code() == 1 ? 8 : 4;
  if (requested == 9) return 2;
  return std::nullopt;
}

bool text_mode_settle(GlyphState& g) {
  const std::optional<uint8_t> target = resolve_requested_mode(g, g.requested_mode);
  if (!target || *target == g.mode) return false;
  g.mode = *target;
  g.contrast_darkening = false;
  g.flatten = true;
  g.per_font_vmetrics = true;
  g.outline_mode = *target == 8;
  return true;
}

void text_begin_frame(TextState& state, uint32_t pinned_pages) {
  GlyphState& g = state.glyphs;
  text_mode_settle(g);
  // Cached layers may still show glyphs filled from the old records: wait for a frame without.
  if (pinned_pages == 0 && g.atlas.outlines.full) {
    outline_store_reset(g.atlas.outlines);
    glyph_map_remove_fills(g.atlas.glyph_map);
    g.atlas.pending_fills.clear();
    g.atlas.generation += 1;
  }
  atlas_begin_frame(g.atlas, pinned_pages);
  std::swap(g.outline_choices.this_frame, g.outline_choices.last_frame);
  g.outline_choices.this_frame.clear();
  glyph_cache_trim(g.glyph_cache);
  color_image_trim(g.color_images);
  colored_icon_trim(state.colored_icons);
}

}  // namespace zarn
