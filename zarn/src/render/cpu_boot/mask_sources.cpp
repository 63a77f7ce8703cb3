#include "zarn/src/render/cpu_boot/mask_sources.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zarn::cpu_boot {
namespace {

void grow_sources(MaskSourceCache& c) {
  const size_t size = c.slots.empty() ? 64 : c.slots.size() * 2;
  std::vector<MaskSourceCache::Slot> slots(size);
  for (const MaskSourceCache::Slot& e : c.slots) {
    if (e.key == 0) continue;
    uint64_t s = mask_source_slot(e.key, size - 1);
    while (slots[s].key != 0) s = (s + 1) & (size - 1);
    slots[s] = e;
  }
  c.slots = std::move(slots);
  c.mask = size - 1;
}

// Bit x set where texel x of the w (at most 64) from row is not blank; `readable`: the page's
// bytes from row.
uint64_t lit_bits(const uint8_t* row, uint32_t w, uint64_t readable) {
  uint64_t bits = 0;
#ifdef __SSE2__
  if (readable >= 64) {
    // Sixteen texels a compare; the bits past w are dropped.
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t x = 0; x < w; x += 16) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      bits |= uint64_t(uint32_t(~_mm_movemask_epi8(_mm_cmpeq_epi8(t, zero))) & 0xffffu) << x;
    }
    return w >= 64 ? bits : bits & ((uint64_t{1} << w) - 1);
  }
#endif
  for (uint32_t x = 0; x < w; ++x) bits |= uint64_t{row[x] != 0} << x;
  return bits;
}

}  // namespace

void clear_mask_sources(MaskSourceCache& c) {
  std::fill(c.slots.begin(), c.slots.end(), MaskSourceCache::Slot{});
  c.used = 0;
  c.words.clear();
  c.lit.clear();
  c.lit_above.clear();
  c.lit_left.clear();
}

const MaskSourceCache::Slot* add_mask_source(MaskSourceCache& c, uint64_t key, std::span<const uint8_t> page,
                                             const uint32_t* table) {
  const uint32_t w = uint32_t(key >> 8 & 63) + 1, h = uint32_t(key & 63) + 1;
  const uint64_t ux = key >> 32 & 2047, uy = key >> 16 & 2047;
  if ((uy + h) * kMaskSourcePage > page.size()) return nullptr;
  // At most half full, so that a probe ends soon.
  if ((size_t{c.used} + 1) * 2 > c.slots.size()) grow_sources(c);
  MaskSourceCache::Slot e;
  e.key = key;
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
    const uint64_t at = (uy + y) * kMaskSourcePage + ux;
    const uint8_t* row = page.data() + at;
    for (uint32_t x = 0; x < w; ++x) out[y * w + x] = table[row[x]];
    const uint64_t bits = lit_bits(row, w, page.size() - at);
    c.lit[e.lit_at + y] = bits;
    c.lit_above[e.above_at + y] = count;
    count += static_cast<uint32_t>(__builtin_popcountll(bits));
  }
  c.lit_above[e.above_at + h] = count;
  e.left_at = static_cast<uint32_t>(c.lit_left.size());
  c.lit_left.resize(size_t{e.left_at} + w + 1, 0);
  for (uint32_t x = 0; x < w; ++x) {
    uint32_t column = 0;
    for (uint32_t y = 0; y < h; ++y) column += static_cast<uint32_t>(c.lit[e.lit_at + y] >> x & 1);
    c.lit_left[e.left_at + x + 1] = c.lit_left[e.left_at + x] + column;
  }
  const uint64_t mask = c.slots.size() - 1;
  uint64_t s = mask_source_slot(key, mask);
  while (c.slots[s].key != 0) s = (s + 1) & mask;
  c.slots[s] = e;
  c.used += 1;
  return &c.slots[s];
}

}  // namespace zarn::cpu_boot
