/*
 * Finds an icon's mask in the glyph atlas, or draws it and places it there on first use. The
 * override is resolved first, then the icon's address and a packed size key look up the entry. An
 * entry without a placement records an icon that has nothing to show.
 */
#include "zarn/src/text/icon_atlas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zarn/src/text/atlas.h"

namespace zarn {

namespace {

IconEntry entry_of(const AtlasPlacement& p, uint32_t n, std::array<float, 2> position) {
  // The 1s step over the empty border. On page 2 at y = 10, v is 2 × 2048 + 10 + 1 = 4107.
  return IconEntry{position, float(n), float(n), float(p.x + 1), float(uint64_t(p.page) * kAtlasPageSide + p.y + 1)};
}

}  // namespace

uint32_t icon_size_key(uint32_t n, float size, bool mirror) {
  // n = 17 and size = 16.25 give 0.75 × 64 = 48. Larger gaps stop at 63 so that j stays within its
  // six bits.
  const float j = std::clamp(std::round((float(n) - size) * 64.0f), 0.0f, 63.0f);
  return (n & 0xFFFFFFu) | uint32_t(j) << 24 | uint32_t(mirror) << 31;
}

std::optional<IconEntry> icon_atlas_entry(GlyphAtlas& atlas, const IconDesc* icon, uint32_t n,
                                          std::array<float, 2> position, bool mirror, float size) {
  icon = icon_after_override(icon);
  if (!icon) return std::nullopt;
  const uint32_t key = icon_size_key(n, size, mirror);
  const IconEntryKey k{reinterpret_cast<uintptr_t>(icon), key};
  if (auto hit = atlas.icon_entries.find(k); hit != atlas.icon_entries.end()) {
    if (!hit->second) return std::nullopt;
    atlas_mark_used(atlas, hit->second->page, hit->second->w, hit->second->h);
    return entry_of(*hit->second, n, position);
  }
  if (n == 0 || n > kIconMaxSide) {
    atlas.icon_entries.emplace(k, std::nullopt);
    return std::nullopt;
  }
  const uint32_t j = (key >> 24) & 63u;
  // Drawn at the size the key stands for, not at `size`, so that all sizes sharing a key share one
  // correct mask.
  std::vector<uint8_t> mask = rasterize_icon_svg(*icon, n, float(n) - float(j) / 64.0f);
  if (mirror) {
    for (uint32_t y = 0; y < n; ++y) std::reverse(mask.begin() + size_t(y) * n, mask.begin() + size_t(y + 1) * n);
  }
  if (std::all_of(mask.begin(), mask.end(), [](uint8_t b) { return b == 0; })) {
    atlas.icon_entries.emplace(k, std::nullopt);
    return std::nullopt;
  }
  // One empty texel on each side separates the mask from its neighbours.
  const uint32_t side = n + 2;
  std::vector<uint8_t> framed(size_t(side) * side, 0);
  for (uint32_t y = 0; y < n; ++y) {
    std::copy_n(mask.begin() + size_t(y) * n, n, framed.begin() + size_t(y + 1) * side + 1);
  }
  std::optional<AtlasPlacement> placed = atlas_write_glyph(atlas, side, side, framed, 0, 0);
  // No room this frame: nothing is remembered, a later frame tries again.
  if (!placed) return std::nullopt;
  atlas.icon_entries.emplace(k, *placed);
  return entry_of(*placed, n, position);
}

}  // namespace zarn
