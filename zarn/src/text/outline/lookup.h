#pragma once
// Finding a glyph's outline record in the outline store, or building and appending it; the
// render mode, the face's kind and the size decide how its outline is hinted.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "zarn/src/text/face_key.h"
#include "zarn/src/text/glyph_run_font.h"
#include "zarn/src/text/outline/build.h"
#include "zarn/src/text/outline/store.h"

namespace zarn {

struct GlyphState;

enum class FontKind : uint8_t { Plain = 0, Color = 1, Cjk = 2, Hinted = 3 };

// Per (font id, face index); never emptied.
using FontKindMap = std::unordered_map<FaceKey, FontKind, FaceKeyHash>;

// The face's kind from its table directory: colour tables, then CJK ranges in OS/2, then
// TrueType instructions ('fpgm').
FontKind font_kind_of(std::span<const uint8_t> data, uint32_t dir);

// The offset of the face's table directory, or none for data that is not a font.
std::optional<uint32_t> font_face_dir(std::span<const uint8_t> data, uint32_t index);

struct HintingChoice {
  OutlineHinting request = OutlineHinting::FontUnits;
  bool small_cjk = false;
};
HintingChoice outline_hinting_for(uint8_t mode, FontKind kind, float size, std::span<const uint8_t> data,
                                  uint32_t dir);
// The gasp table's word at a size: Native unless its range asks for no grid fitting.
OutlineHinting gasp_hinting(std::span<const uint8_t> data, uint32_t dir, float size);

// 0 for FontUnits (every size shares the record); else the size's bits and (request − 1) << 32.
uint64_t outline_hinting_key(OutlineHinting request, float size);

enum class OutlineLookupStatus : uint8_t { Found = 0, NoOutline = 1, Unavailable = 2 };

struct OutlineLookup {
  OutlineLookupStatus status = OutlineLookupStatus::Unavailable;
  bool small_cjk = false;
  OutlineEntry entry;  // Found
};

// Unavailable: unreadable data, a colour face, or a full store (the glyph is drawn the classic
// way until the store is reset).
OutlineLookup glyph_outline_lookup(GlyphState& g, const GlyphRunFont& run, std::span<const int16_t> coords,
                                   uint32_t glyph, float size);

// Inserts or replaces; returns the value it replaced.
std::optional<std::optional<OutlineEntry>> outline_index_insert(OutlineIndexMap& map, const OutlineIndexKey& key,
                                                                const std::optional<OutlineEntry>& value);

}  // namespace zarn
