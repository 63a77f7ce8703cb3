#pragma once
// What glyph rasterizing made, remembered per window: the glyph map (a glyph's atlas box, or
// that it covers no pixel) and the colour image cache (the RGBA pictures of colour glyphs).
// UI thread only. Map entries leave with their atlas page; colour images are trimmed per frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zarn/src/text/atlas_placement.h"

namespace zarn {

struct Pixels;  // a shared RGBA image

// One rasterized glyph; every field takes part in equality and in the hash, in this order.
struct GlyphKey {
  uint64_t font_id = 0;
  uint32_t font_index = 0;
  uint32_t glyph_id = 0;
  uint32_t size_bits = 0;  // bit pattern of the size in pixels (f32)
  uint64_t variation_key = 0;
  uint8_t x_phase = 0;  // sixtieths of a pixel
  uint8_t y_phase = 0;  // quarter pixels
  uint32_t darkening_bits = 0;  // bit pattern of the key darkening (f32)
  uint8_t render_mode_code = 0;
  uint8_t oblique_angle = 0;
  uint8_t synthetic_bold = 0;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const;
};

// What the GPU atlas fill needs to render one glyph's coverage into its reserved box.
struct OutlineFillParams {
  float pen_x = 0, pen_y = 0;  // pixels from the box's top-left corner
  uint32_t record = 0;         // texel index of the outline record
  uint32_t hint = 0;           // texel index of the hint record, 0 = none
  float scale = 0;             // pixels per font unit
  float radius = 0;            // dilation radius in pixels
  uint32_t coverage = 0;       // 0..3
  bool operator==(const OutlineFillParams&) const = default;
};

enum class GlyphMapKind : uint32_t {
  Empty = 0,        // covers no pixel: nothing is drawn
  CpuMask = 1,      // coverage written into the atlas by the CPU
  FillPending = 2,  // box reserved and cleared; the GPU must still fill it
  FillDone = 3,     // filled by the GPU; the coverage lives only in the GPU page
  // The glyph's box passes the atlas limit and it draws from its outline instead. Kept like
  // Empty, so that a large glyph is not offered to the atlas again on every frame.
  Oversize = 4,
};

struct GlyphMapValue {
  GlyphMapKind kind = GlyphMapKind::Empty;
  OutlineFillParams fill;     // FillPending, FillDone
  AtlasPlacement placement;   // CpuMask, FillPending, FillDone
  uint8_t subpixel = 0;       // 1 = three texels a pixel; placement.w counts texels
  // Below 1 when the full-size mask would pass the atlas limit: the mask was made at this
  // fraction of the glyph's size and its quad is drawn 1 / mask_scale times larger.
  float mask_scale = 1.0f;

  bool has_placement() const {
    return kind == GlyphMapKind::CpuMask || kind == GlyphMapKind::FillPending || kind == GlyphMapKind::FillDone;
  }
  bool operator==(const GlyphMapValue&) const = default;
};

using GlyphMap = std::unordered_map<GlyphKey, GlyphMapValue, GlyphKeyHash>;

// Inserts or replaces; returns the value it replaced.
std::optional<GlyphMapValue> glyph_map_insert(GlyphMap& map, const GlyphKey& key, const GlyphMapValue& value);
const GlyphMapValue* glyph_map_find(const GlyphMap& map, const GlyphKey& key);
GlyphMapValue* glyph_map_find(GlyphMap& map, const GlyphKey& key);
// Drops every entry with a box on the page (the page was released). Empty and Oversize stay.
void glyph_map_remove_page(GlyphMap& map, uint16_t page);
// Drops every FillPending and FillDone entry (the outline store was reset).
void glyph_map_remove_fills(GlyphMap& map);

struct ColorImageEntry {
  uint32_t image_index = 0;  // 1-based position in the image list
  int32_t left = 0, top = 0;
  uint32_t width = 0, height = 0;
  uint8_t used = 0;  // drawn during the current frame
};

struct ColorImageCache {
  std::unordered_map<GlyphKey, ColorImageEntry, GlyphKeyHash> entries;
  std::vector<std::shared_ptr<const Pixels>> images;
  uint64_t byte_total = 0;  // 4 × w × h over the images added, saturating
};

inline constexpr uint64_t kColorImageBudget = 16777216;

// The key colour images live under: phases, darkening, mode code, oblique and bold all 0,
// so one picture serves every sub-pixel position. Lookup and insert take the glyph's own key.
GlyphKey color_image_key(GlyphKey key);

// A hit marks the entry used.
const ColorImageEntry* color_image_lookup(ColorImageCache& cache, const GlyphKey& key);
const ColorImageEntry& color_image_insert(ColorImageCache& cache, const GlyphKey& key,
                                          std::shared_ptr<const Pixels> image, uint32_t width, uint32_t height,
                                          int32_t left, int32_t top);
// The frame-start trim: over budget, every entry not used in the frame that ends goes and the
// list is renumbered; then every used mark is cleared.
void color_image_trim(ColorImageCache& cache);

}  // namespace zarn
