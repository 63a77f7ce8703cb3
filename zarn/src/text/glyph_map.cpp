/*
 * Remembers what rasterizing made, in two stores keyed by GlyphKey: the glyph map with its atlas
 * boxes, and the colour pictures. Map entries are dropped in bulk, by page or by kind. Pictures
 * sit in a list that entries point into by 1-based index, so trimming the entries must rebuild the
 * list and the indices together.
 */
#include "zarn/src/text/glyph_map.h"

#include "zarn/src/text/face_key.h"

#include <algorithm>
#include <limits>

namespace zarn {

namespace {

// The sum would wrap exactly when a exceeds the maximum minus b; it then sticks at the maximum, so
// an overflowing byte total still reads as over budget.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

size_t GlyphKeyHash::operator()(const GlyphKey& k) const {
  uint64_t h = 0;
  h = hash_mix(h, k.font_id);
  h = hash_mix(h, k.font_index);
  h = hash_mix(h, k.glyph_id);
  h = hash_mix(h, k.size_bits);
  h = hash_mix(h, k.variation_key);
  h = hash_mix(h, uint64_t(k.x_phase) | uint64_t(k.y_phase) << 8);
  h = hash_mix(h, k.darkening_bits);
  h = hash_mix(h, uint64_t(k.render_mode_code) | uint64_t(k.oblique_angle) << 8 | uint64_t(k.synthetic_bold) << 16);
  return size_t(h);
}

std::optional<GlyphMapValue> glyph_map_insert(GlyphMap& map, const GlyphKey& key, const GlyphMapValue& value) {
  auto [it, inserted] = map.try_emplace(key, value);
  if (inserted) return std::nullopt;
  GlyphMapValue previous = it->second;
  it->second = value;
  return previous;
}

const GlyphMapValue* glyph_map_find(const GlyphMap& map, const GlyphKey& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

GlyphMapValue* glyph_map_find(GlyphMap& map, const GlyphKey& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

void glyph_map_remove_page(GlyphMap& map, uint16_t page) {
  // Entries without a box are ruled out first, since their placement is only a default and its
  // page number means nothing.
  std::erase_if(map, [page](const auto& e) { return e.second.has_placement() && e.second.placement.page == page; });
}

void glyph_map_remove_fills(GlyphMap& map) {
  std::erase_if(map, [](const auto& e) {
    return e.second.kind == GlyphMapKind::FillPending || e.second.kind == GlyphMapKind::FillDone;
  });
}

GlyphKey color_image_key(GlyphKey key) {
  key.x_phase = 0;
  key.y_phase = 0;
  key.darkening_bits = 0;
  key.render_mode_code = 0;
  key.oblique_angle = 0;
  key.synthetic_bold = 0;
  return key;
}

const ColorImageEntry* color_image_lookup(ColorImageCache& cache, const GlyphKey& key) {
  auto it = cache.entries.find(color_image_key(key));
  if (it == cache.entries.end()) return nullptr;
  it->second.used = 1;
  return &it->second;
}

const ColorImageEntry& color_image_insert(ColorImageCache& cache, const GlyphKey& key,
                                          std::shared_ptr<const Pixels> image, uint32_t width, uint32_t height,
                                          int32_t left, int32_t top) {
  cache.byte_total = saturating_add(cache.byte_total, 4ull * width * height);
  cache.images.push_back(std::move(image));
  // The size after the push is the 1-based index of the picture just added; used starts at 1 so
  // the next trim keeps it.
  ColorImageEntry entry{uint32_t(cache.images.size()), left, top, width, height, 1};
  auto& slot = cache.entries[color_image_key(key)];
  slot = entry;
  return slot;
}

void color_image_trim(ColorImageCache& cache) {
  if (cache.byte_total > kColorImageBudget) {
    const size_t before = cache.entries.size();
    std::erase_if(cache.entries, [](const auto& e) { return !e.second.used; });
    // When every entry was used nothing went, so the list, the indices and the total stay as they
    // are, even over budget.
    if (cache.entries.size() != before) {
      // Survivors keep their relative order in the new list.
      std::vector<ColorImageEntry*> kept;
      kept.reserve(cache.entries.size());
      for (auto& [key, entry] : cache.entries) kept.push_back(&entry);
      std::sort(kept.begin(), kept.end(), [](auto* a, auto* b) { return a->image_index < b->image_index; });
      std::vector<std::shared_ptr<const Pixels>> images;
      images.reserve(kept.size());
      uint64_t total = 0;
      for (ColorImageEntry* e : kept) {
        // The index is still the old one here and is replaced just after: survivors at 2 and 5
        // become 1 and 2.
        images.push_back(cache.images[e->image_index - 1]);
        e->image_index = uint32_t(images.size());
        total = saturating_add(total, 4ull * e->width * e->height);
      }
      cache.images = std::move(images);
      cache.byte_total = total;
    }
  }
  // Runs under budget too, so a mark covers only the draws since the last trim.
  for (auto& [key, entry] : cache.entries) entry.used = 0;
}

}  // namespace zarn
