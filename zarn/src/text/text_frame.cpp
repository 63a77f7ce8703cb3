/*
 * Settles the text render mode and prepares the glyph caches when a frame starts. A request passes
 * through resolve_requested_mode, which weighs it against state bytes published process-wide, and
 * set_mode writes the result with its flags into the GlyphState. The request is stored beside the
 * mode, so each frame start resolves it again and follows later changes in the published bytes.
 * Only then does text_begin_frame turn to the atlas and the caches.
 */
#include "zarn/src/text/text_frame.h"

#include <atomic>

#include "zarn/src/text/text_state.h"

namespace zarn {

namespace {

std::atomic<uint8_t> g_text_mode_code{0};
std::atomic<uint8_t> g_dual_source{0};
std::atomic<uint8_t> g_mode{0};

void set_mode(GlyphState& g, uint8_t mode) {
  g.mode = mode;
  g_mode.store(mode, std::memory_order_relaxed);
  g.contrast_darkening = mode == 0 || mode == 3;
  g.flatten = true;
  g.per_font_vmetrics = true;
  g.outline_mode = mode >= 8;
}

}  // namespace

void publish_text_mode_code(uint8_t code) { g_text_mode_code.store(code, std::memory_order_relaxed); }

uint8_t published_text_mode_code() { return g_text_mode_code.load(std::memory_order_relaxed); }

uint8_t published_text_mode() { return g_mode.load(std::memory_order_relaxed); }

void publish_dual_source_state(uint8_t state) { g_dual_source.store(state, std::memory_order_relaxed); }

uint8_t published_dual_source_state() { return g_dual_source.load(std::memory_order_relaxed); }

std::optional<uint8_t> resolve_requested_mode(const GlyphState& g, uint8_t requested) {
  if (requested == 8)
    return g.text_mode_code == 1 && published_text_mode_code() == 1 && published_dual_source_state() == 1 ? 8 : 4;
  if (requested == 9) return 2;
  return std::nullopt;
}

bool text_mode_settle(GlyphState& g) {
  const std::optional<uint8_t> target = resolve_requested_mode(g, g.requested_mode);
  if (!target || *target == g.mode) return false;
  set_mode(g, *target);
  return true;
}

bool text_mode_would_settle(const GlyphState& g) {
  const std::optional<uint8_t> target = resolve_requested_mode(g, g.requested_mode);
  return target && *target != g.mode;
}

bool text_mode_request(GlyphState& g, uint8_t requested) {
  if (requested > 9 || requested == g.requested_mode) return false;
  g.requested_mode = requested;
  const uint8_t before = g.mode;
  const bool darkening = g.contrast_darkening, flatten = g.flatten, vmetrics = g.per_font_vmetrics;
  // Applies at once: a request of 8 while the dual-source state is still 0 gives mode 4, and a
  // later text_mode_settle moves it to 8 once all three inputs are 1.
  set_mode(g, resolve_requested_mode(g, requested).value_or(requested));
  return g.mode != before || g.contrast_darkening != darkening || g.flatten != flatten ||
         g.per_font_vmetrics != vmetrics;
}

bool text_mode_reset(GlyphState& g) {
  const bool changed = g.mode != 0 || g.contrast_darkening || g.flatten || g.per_font_vmetrics || g.outline_mode;
  // 255 lies outside 0 to 9, so the next valid request counts as new, and settling finds no target
  // and keeps mode 0. The flags go off here, whereas requesting mode 0 turns three of them on.
  g.requested_mode = 255;
  g.mode = 0;
  g_mode.store(0, std::memory_order_relaxed);
  g.contrast_darkening = g.flatten = g.per_font_vmetrics = g.outline_mode = false;
  return changed;
}

void text_begin_frame(TextState& state, uint32_t pinned_pages) {
  GlyphState& g = state.glyphs;
  text_mode_settle(g);
  // Cached layers may still show glyphs filled from the old records: wait for a frame without.
  if (pinned_pages == 0 && g.atlas.outlines.full) {
    // The map's fills and the pending ones go together with the store, so that none outlives the
    // records it was made for.
    outline_store_reset(g.atlas.outlines);
    glyph_map_remove_fills(g.atlas.glyph_map);
    g.atlas.pending_fills.clear();
    g.atlas.generation += 1;
  }
  atlas_begin_frame(g.atlas, pinned_pages);
  // The finished frame's choices become last_frame; the older set is swapped in and emptied for
  // reuse.
  std::swap(g.outline_choices.this_frame, g.outline_choices.last_frame);
  g.outline_choices.this_frame.clear();
  glyph_cache_trim(g.glyph_cache);
  color_image_trim(g.color_images);
  colored_icon_trim(state.colored_icons);
}

}  // namespace zarn
