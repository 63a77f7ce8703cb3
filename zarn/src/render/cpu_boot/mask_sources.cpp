#include "zarn/src/render/cpu_boot/mask_sources.h"

namespace zarn::cpu_boot {
namespace {

void grow_sources(MaskSourceCache& c) {
  const size_t size = c.keys.empty() ? 64 : c.keys.size() * 2;
  std::vector<uint64_t> keys(size, 0);
  std::vector<uint32_t> slots(size, 0);
  for (size_t i = 0; i < c.keys.size(); ++i) {
    if (c.keys[i] == 0) continue;
    uint64_t s = mask_source_slot(c.keys[i], size - 1);
    while (keys[s] != 0) s = (s + 1) & (size - 1);
    keys[s] = c.keys[i];
    slots[s] = c.slots[i];
  }
  c.keys = std::move(keys);
  c.slots = std::move(slots);
}

}  // namespace

MaskSources add_mask_sources(MaskSourceCache& c, uint64_t key, std::span<const uint8_t> page,
                             const uint32_t* table) {
  const uint32_t w = uint32_t(key >> 8 & 63) + 1, h = uint32_t(key & 63) + 1;
  const uint64_t ux = key >> 28 & 2047, uy = key >> 16 & 2047;
  if ((uy + h) * kMaskSourcePage > page.size()) return {};
  // At most half full, so that a probe ends soon.
  if ((c.entries.size() + 1) * 2 > c.keys.size()) grow_sources(c);
  MaskSourceCache::Entry e;
  // The spare words stay at the end: a group of eight read from a row's last texel stays inside.
  e.words_at = static_cast<uint32_t>(c.words.empty() ? 0 : c.words.size() - 8);
  e.lit_at = static_cast<uint32_t>(c.lit.size());
  e.above_at = static_cast<uint32_t>(c.lit_above.size());
  c.words.resize(size_t{e.words_at} + size_t{w} * h + 8, 0);
  c.lit.resize(size_t{e.lit_at} + h, 0);
  c.lit_above.resize(size_t{e.above_at} + h + 1, 0);
  uint32_t* out = c.words.data() + e.words_at;
  uint32_t count = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = page.data() + (uy + y) * kMaskSourcePage + ux;
    uint64_t bits = 0;
    for (uint32_t x = 0; x < w; ++x) {
      out[y * w + x] = table[row[x]];
      bits |= uint64_t{row[x] != 0} << x;
    }
    c.lit[e.lit_at + y] = bits;
    c.lit_above[e.above_at + y] = count;
    count += static_cast<uint32_t>(__builtin_popcountll(bits));
  }
  c.lit_above[e.above_at + h] = count;
  const uint64_t mask = c.keys.size() - 1;
  uint64_t s = mask_source_slot(key, mask);
  while (c.keys[s] != 0) s = (s + 1) & mask;
  c.keys[s] = key;
  c.slots[s] = static_cast<uint32_t>(c.entries.size());
  c.entries.push_back(e);
  return {c.words.data() + e.words_at, c.lit.data() + e.lit_at, c.lit_above.data() + e.above_at, w, h};
}

}  // namespace zarn::cpu_boot
