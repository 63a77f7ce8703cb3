/*
 * Finds a glyph's outline record, building and storing it on the first request. The font's tables
 * give its kind, the kind with the mode and size gives a hinting request, and the request becomes
 * part of the index key. On a miss the scaler's outline is appended to the store, and the index
 * remembers glyphs without an outline as well as records. A missing font or face, a colour font
 * and a full store return the default status and add nothing to the index.
 */
#include "zarn/src/text/outline/lookup.h"

#include <cmath>
#include <optional>

#include "text_engine/src/fonts/sfnt.h"
#include "zarn-base/src/saturate.h"
#include "zarn-base/src/trace_marks.h"
#include "zarn/src/text/glyph_state.h"

namespace zarn {

using text_engine::find_table;
using text_engine::read_u16;
using text_engine::read_u32;
using text_engine::tag;

std::optional<uint32_t> font_face_dir(std::span<const uint8_t> data, uint32_t index) {
  return text_engine::locate_face(data, index);
}

// The order of the tests decides: any colour table wins over the rest, and a CJK font with an
// 'fpgm' table counts as Cjk, not Hinted.
FontKind font_kind_of(std::span<const uint8_t> data, uint32_t dir) {
  for (uint32_t t : {tag('C', 'O', 'L', 'R'), tag('C', 'B', 'D', 'T'), tag('s', 'b', 'i', 'x'), tag('S', 'V', 'G', ' ')}) {
    if (find_table(data, dir, t)) return FontKind::Color;
  }
  if (auto os2 = find_table(data, dir, tag('O', 'S', '/', '2')); os2 && os2->size() >= 50) {
    // This is the second Unicode range field, so its bits 17, 24 and 27 are range bits 49, 56 and
    // 59: Hiragana, Hangul syllables and CJK ideographs. The four bytes at offset 46 need the size
    // of 50.
    const uint32_t range2 = read_u32(*os2, 46);
    if (range2 & (1u << 17 | 1u << 24 | 1u << 27)) return FontKind::Cjk;
  }
  if (find_table(data, dir, tag('f', 'p', 'g', 'm'))) return FontKind::Hinted;
  return FontKind::Plain;
}

OutlineHinting gasp_hinting(std::span<const uint8_t> data, uint32_t dir, float size) {
  const uint32_t ppem = round_saturate<uint32_t>(size);
  auto gasp = find_table(data, dir, tag('g', 'a', 's', 'p'));
  if (!gasp || gasp->size() < 4) return OutlineHinting::Native;
  const uint32_t ranges = read_u16(*gasp, 2);
  for (uint32_t i = 0; i < ranges; ++i) {
    const size_t at = 4 + 4 * size_t(i);
    if (at + 4 > gasp->size()) break;
    // Ranges are listed by ascending upper limit, so the first that reaches ppem applies. With
    // limits 8 and 65535, size 12.4 rounds to 12 and takes the second. Either grid-fitting flag
    // (0x0001 or 0x0004) selects the font's own hinting.
    if (read_u16(*gasp, at) >= ppem) {
      return (read_u16(*gasp, at + 2) & 0x0005) ? OutlineHinting::Native : OutlineHinting::FontUnits;
    }
  }
  return OutlineHinting::Native;
}

HintingChoice outline_hinting_for(uint8_t mode, FontKind kind, float size, std::span<const uint8_t> data,
                                  uint32_t dir) {
  // The size limit includes 24. Modes 6 and 7 ignore this and the font's kind.
  const bool small_cjk = kind == FontKind::Cjk && size <= 24.0f;
  switch (mode) {
    case 6:
    case 7:
      return {OutlineHinting::Auto, false};
    case 4:
    case 8:
      if (small_cjk) return {OutlineHinting::Unhinted, true};
      if (kind == FontKind::Hinted) return {gasp_hinting(data, dir, size), false};
      return {OutlineHinting::FontUnits, false};
    default:
      if (small_cjk) return {OutlineHinting::Unhinted, true};
      return {OutlineHinting::FontUnits, false};
  }
}

uint64_t outline_hinting_key(OutlineHinting request, float size) {
  // A font-unit outline scales to any size, so all sizes share key 0 and one record. Other
  // requests keep the float's bits in the low half, 0x41400000 for 12 px, so each size has its own
  // record.
  if (request == OutlineHinting::FontUnits) return 0;
  return uint64_t(std::bit_cast<uint32_t>(size)) | (uint64_t(uint8_t(request) - 1) << 32);
}

// The two levels of the result differ: an empty outer value means the key was new, an empty inner
// one that it was recorded as having no outline.
std::optional<std::optional<OutlineEntry>> outline_index_insert(OutlineIndexMap& map, const OutlineIndexKey& key,
                                                                const std::optional<OutlineEntry>& value) {
  auto [it, inserted] = map.try_emplace(key, value);
  if (inserted) return std::nullopt;
  auto previous = it->second;
  it->second = value;
  return previous;
}

OutlineLookup glyph_outline_lookup(GlyphState& g, const GlyphRunFont& run, std::span<const int16_t> coords,
                                   uint32_t glyph, float size) {
  OutlineLookup result;
  if (!run.font) return result;
  const auto data = run.font->bytes;
  const auto dir = font_face_dir(data, run.font_index);
  if (!dir) return result;
  // Plain only holds the place until the tables are read, which happens once per font and face
  // index.
  auto [kind_it, fresh] = g.font_kinds.try_emplace({run.font_id, run.font_index}, FontKind::Plain);
  if (fresh) kind_it->second = font_kind_of(data, *dir);
  if (kind_it->second == FontKind::Color) return result;
  const HintingChoice choice = outline_hinting_for(g.mode, kind_it->second, size, data, *dir);
  result.small_cjk = choice.small_cjk;

  OutlineStore& store = g.atlas.outlines;
  // The mode enters only through the hinting request, so modes that lead to the same request share
  // a record.
  const OutlineIndexKey key{run.font_id, run.font_index, glyph, run.variation_key, run.oblique_angle,
                            outline_hinting_key(choice.request, size)};
  if (auto it = store.index.find(key); it != store.index.end()) {
    if (!it->second) {
      result.status = OutlineLookupStatus::NoOutline;
    } else {
      result.status = OutlineLookupStatus::Found;
      result.entry = *it->second;
    }
    return result;
  }
  std::optional<TraceTimer> timer;
  // The optional keeps the timer alive until the function returns, so it covers both building and
  // storing, and only before the first frame is presented.
  if (!first_frame_presented()) timer.emplace("text.outline_ns");
  const ScalerFace face{run.font, run.font_index, coords};
  auto record = build_glyph_outline(*g.scaler, face, glyph, size, run.oblique_angle, choice.request);
  if (!record) {
    // Remembering the failure spares the scaler another attempt at this key.
    outline_index_insert(store.index, key, std::nullopt);
    result.status = OutlineLookupStatus::NoOutline;
    return result;
  }
  auto start = outline_store_append(store, record->texels, true);
  if (!start) return result;  // full: nothing remembered, the classic path draws it meanwhile
  const OutlineEntry entry{record->xmin, record->ymin, record->xmax, record->ymax, *start,
                           float(scaler_units_per_em(*g.scaler, face))};
  outline_index_insert(store.index, key, entry);
  result.status = OutlineLookupStatus::Found;
  result.entry = entry;
  return result;
}

}  // namespace zarn
