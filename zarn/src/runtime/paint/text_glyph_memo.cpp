/*
 * Reuses a text's glyph instances from one frame to the next while nothing they depend on has
 * changed. A paint first builds a key and tries to draw from the node's memo; on a miss it draws
 * the glyphs, notes each record's atlas marks and keeps the result. The frame counter must advance
 * once before a frame's texts are painted, since it decides which memos are dropped.
 */
#include "zarn/src/runtime/paint/text_glyph_memo.h"

#include <bit>
#include <limits>

#include "zarn/src/runtime/paint/instance_stream.h"
#include "zarn/src/text/atlas.h"
#include "zarn/src/text/glyph_cache.h"
#include "zarn/src/text/glyph_raster.h"
#include "zarn/src/text/glyph_state.h"
#include "zarn/src/text/span.h"

namespace zarn {

namespace {

std::array<uint32_t, 5> span_color_words(const TextSpan& sp) {
  // The leading word stays 0 here, so a span without a colour differs from one in transparent
  // black, whose leading word is 1.
  if (!sp.color) return {};
  const TextColor& c = *sp.color;
  return {1, std::bit_cast<uint32_t>(c[0]), std::bit_cast<uint32_t>(c[1]), std::bit_cast<uint32_t>(c[2]),
          std::bit_cast<uint32_t>(c[3])};
}

bool memo_matches(const TextGlyphMemo& m, const TextGlyphKey& key, const TextLayout& layout,
                  std::span<const TextSpan> spans) {
  if (!(m.key == key) || m.layout.identity() != layout.identity() || m.span_colors.size() != spans.size()) return false;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (m.span_colors[i] != span_color_words(spans[i])) return false;
  }
  return true;
}

}  // namespace

void text_glyph_memos_begin_frame(TextGlyphMemos& memos) {
  memos.frame += 1;
  // When the counter reaches 7, a memo last drawn in frame 6 stays and one from frame 5 goes.
  std::erase_if(memos.entries, [&](const auto& e) { return e.second.frame + 1 < memos.frame; });
}

TextGlyphKey text_glyph_key(std::span<const float, 22> words, const GlyphState& g, bool encode) {
  TextGlyphKey key;
  // Bits are compared rather than values, so a NaN matches itself and -0 does not match 0, which
  // costs at most a fresh draw.
  for (size_t i = 0; i < key.words.size(); ++i) key.words[i] = std::bit_cast<uint32_t>(words[i]);
  key.atlas_generation = g.atlas.generation;
  key.mode = g.mode;
  key.render_code = render_mode_code(g);
  key.text_mode = g.text_mode_code;
  key.flags = uint8_t((encode ? 1 : 0) | (g.outline_mode ? 2 : 0));
  return key;
}

bool text_glyph_memo_draw(TextGlyphMemos& memos, uint64_t node, const TextGlyphKey& key, const TextLayout& layout,
                          std::span<const TextSpan> spans, GlyphState& g, InstanceStream& stream,
                          uint64_t& glyph_count) {
  auto it = memos.entries.find(node);
  if (it == memos.entries.end() || !memo_matches(it->second, key, layout, spans)) return false;
  TextGlyphMemo& m = it->second;
  // Copied instances skip the glyph cache and the atlas, so both must be told here that their
  // entries are still in use.
  glyph_cache_touch(g, layout);
  // Marks add up saturating, so one mark of a page's sum marks it as its draws one by one do.
  for (const auto& [page, area] : m.page_area) atlas_mark_used(g.atlas, page, area, 1);
  stream.instances.insert(stream.instances.end(), m.instances.begin(), m.instances.end());
  glyph_count += m.glyphs;
  m.frame = memos.frame;
  return true;
}

bool text_glyph_memo_note(std::vector<uint64_t>& areas, const GlyphDrawRecord& q) {
  if (q.kind != GlyphRecordKind::Mask || q.image_index != 0) return false;
  // An unscaled record's quad is its placement's size but for a subpixel mask's width (a third).
  const bool scaled = q.atlas_w > 0;
  if (!scaled && q.subpixel) return false;
  const uint64_t w = uint64_t(scaled ? q.atlas_w : q.quad_w), h = uint64_t(scaled ? q.atlas_h : q.quad_h);
  // The record's y runs through all pages stacked on one another, so dividing by the page side
  // gives the page.
  const uint64_t page = uint64_t(q.atlas_y) / kAtlasPageSide;
  if (page >= areas.size()) areas.resize(page + 1, 0);
  areas[page] += w * h;
  return true;
}

void text_glyph_memo_keep(TextGlyphMemos& memos, uint64_t node, const TextGlyphKey& key, const TextLayout& layout,
                          std::span<const TextSpan> spans, std::span<const uint64_t> areas,
                          const InstanceStream& stream, size_t begin, uint64_t glyphs) {
  TextGlyphMemo& m = memos.entries[node];
  m.page_area.clear();
  for (uint32_t i = 0; i < areas.size(); ++i) {
    if (areas[i] == 0) continue;
    if (areas[i] > std::numeric_limits<uint32_t>::max()) {
      // This ends the life of `m`, so the return must follow at once.
      memos.entries.erase(node);
      return;
    }
    m.page_area.emplace_back(i, uint32_t(areas[i]));
  }
  m.key = key;
  m.layout = LayoutWeak<TextLayoutData>(layout);
  m.span_colors.clear();
  for (const TextSpan& sp : spans) m.span_colors.push_back(span_color_words(sp));
  // Everything from `begin` to the stream's end is taken, so no other element may add instances in
  // between.
  m.instances.assign(stream.instances.begin() + ptrdiff_t(begin), stream.instances.end());
  m.glyphs = glyphs;
  m.frame = memos.frame;
}

}  // namespace zarn
