#pragma once
// A text element's glyph instances as the last frame placed them, with everything the glyph step
// read to place them: a frame that would place them the same copies them instead. Only plain
// mask glyphs of a single layout are kept; the layout is held weakly, so its identity names one
// unchanged layout while the memo lives. UI thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zarn/src/instance/instance.h"
#include "zarn/src/text/layout_data.h"

namespace zarn {

struct GlyphDrawRecord;
struct GlyphState;
struct InstanceStream;
struct TextSpan;

// What the glyph step reads besides the layout: the bits of the text frame's floats (origin,
// scales, sub-pixel shift, visible band, device scale, clip, fades, opacity, colour) and the glyph
// state.
struct TextGlyphKey {
  std::array<uint32_t, 22> words{};
  uint64_t atlas_generation = 0;
  uint8_t mode = 0, render_code = 0, text_mode = 0, flags = 0;
  bool operator==(const TextGlyphKey&) const = default;
};

struct TextGlyphMemo {
  TextGlyphKey key;
  LayoutWeak<TextLayoutData> layout;
  std::vector<std::array<uint32_t, 5>> span_colors;  // per span: whether it has one, its bits
  std::vector<Instance> instances;
  std::vector<std::pair<uint32_t, uint32_t>> page_area;  // atlas page, texels its draws marked
  uint64_t glyphs = 0;      // what the step added to the glyph count
  uint64_t frame = 0;       // the last paint frame that drew from it
};

// By node id; an entry no frame drew from since the last one goes at the next frame's start.
struct TextGlyphMemos {
  std::unordered_map<uint64_t, TextGlyphMemo> entries;
  uint64_t frame = 0;
};

void text_glyph_memos_begin_frame(TextGlyphMemos& memos);

// The key of a glyph step that reads `words` (see TextGlyphKey) in the glyph state `g`.
TextGlyphKey text_glyph_key(std::span<const float, 22> words, const GlyphState& g, bool encode);

// Draws the node's text from its memo where the memo holds the key, the layout and the span
// colours: appends its records, marks the atlas pages as its draws did and keeps the layout's
// glyph cache entry in use. False, drawing nothing, where it does not.
bool text_glyph_memo_draw(TextGlyphMemos& memos, uint64_t node, const TextGlyphKey& key, const TextLayout& layout,
                          std::span<const TextSpan> spans, GlyphState& g, InstanceStream& stream,
                          uint64_t& glyph_count);

// Notes the atlas marks a draw of the record makes, as a draw from a kept placement marks its
// page, into `areas` (texels by page). False where the record is no plain mask or its placement's
// size cannot be read back from it.
bool text_glyph_memo_note(std::vector<uint64_t>& areas, const GlyphDrawRecord& record);

// Keeps the records `stream` gained from `begin` as the node's memo, with the marks noted in
// `areas` and the `glyphs` the step counted. Nothing is kept where a page's marks pass what one
// mark holds.
void text_glyph_memo_keep(TextGlyphMemos& memos, uint64_t node, const TextGlyphKey& key, const TextLayout& layout,
                          std::span<const TextSpan> spans, std::span<const uint64_t> areas,
                          const InstanceStream& stream, size_t begin, uint64_t glyphs);

}  // namespace zarn
