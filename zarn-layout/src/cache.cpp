/*
 * Remembers a node's layout results, keyed by the inputs that shaped them. A performed layout
 * fills the single final entry, while size measurements share a set of slots, the first two in
 * NodeCache and the rest in a CacheExtra made on demand. Store and lookup both build their keys
 * with layout_cache_key, so an input that affects results has to be added there. NodeCache::word
 * holds the valid, referenced, hand and axes bits, and an entry's contents mean nothing until its
 * valid bit is set.
 */
#include "zarn-layout/src/cache.h"

#include <bit>
#include <cmath>

namespace zarn::layout {

namespace {

// The bit patterns of minus and plus infinity as floats.
constexpr uint32_t kMinContentKey = 0xFF800000u;
constexpr uint32_t kMaxContentKey = 0x7F800000u;
// The sign bit is clear here, so masking the sign bits out of key2 leaves this value whole.
constexpr uint32_t kUnknownParent = 0x7F800000u;  // +inf
constexpr uint64_t kUpperSign = 1ull << 63;
constexpr uint64_t kLowerSign = 1ull << 31;

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// A known size wins over the available space. Adding 0x80000000 flips the sign bit, so a known 100
// gives 0x42C80000 and an available 100 gives 0xC2C80000. The key's separate axes bits also tell
// which sizes were unknown.
uint32_t axis_key(const OptF& known, const AvailableSpace& avail) {
  if (known) return bits(*known);
  switch (avail.kind) {
    case AvailableKind::kDefinite: return bits(avail.value) + 0x80000000u;
    case AvailableKind::kMinContent: return kMinContentKey;
    case AvailableKind::kMaxContent: break;
  }
  return kMaxContentKey;
}

// Two bits per slot: slots 0 and 1 keep theirs in the node's word, and later ones pack from bit 0
// of the extra, so slot 3 sits at shift 2.
uint8_t slot_axes(const NodeCache& c, const CacheExtra* x, int i) {
  if (i == 0) return (c.word >> 26) & 3;
  if (i == 1) return (c.word >> 28) & 3;
  return x ? (x->axes >> (2 * i - 4)) & 3 : 0;
}

void set_slot_axes(NodeCache& c, CacheExtra* x, int i, uint8_t axes) {
  if (i == 0) {
    c.word = (c.word & ~(3u << 26)) | (uint32_t(axes) << 26);
  } else if (i == 1) {
    c.word = (c.word & ~(3u << 28)) | (uint32_t(axes) << 28);
  } else {
    const int shift = 2 * i - 4;
    x->axes = uint16_t((x->axes & ~(3u << shift)) | (uint32_t(axes) << shift));
  }
}

// For slot 2 and up the extra must exist; callers stop early or create it first.
MeasureSlot& slot_at(NodeCache& c, CacheExtra* x, int i) { return i < 2 ? c.slots[i] : x->slots[i - 2]; }

bool slot_valid(const NodeCache& c, int i) { return (c.word >> i) & 1; }
bool slot_referenced(const NodeCache& c, int i) { return (c.word >> (kCacheReferencedShift + i)) & 1; }
void set_referenced(NodeCache& c, int i, bool on) {
  const uint32_t bit = 1u << (kCacheReferencedShift + i);
  c.word = on ? (c.word | bit) : (c.word & ~bit);
}
int hand(const NodeCache& c) { return (c.word >> kCacheHandShift) & 0xF; }
void set_hand(NodeCache& c, int h) { c.word = (c.word & ~(0xFu << kCacheHandShift)) | (uint32_t(h) << kCacheHandShift); }

// The axis a slot was stored for, from the sign bits of its key2.
bool answers_axis(uint64_t stored_key2, RequestedAxis axis) {
  const bool upper = stored_key2 & kUpperSign, lower = stored_key2 & kLowerSign;
  if (upper && lower) return true;
  switch (axis) {
    case RequestedAxis::kHorizontal: return upper && !lower;
    case RequestedAxis::kVertical: return lower && !upper;
    case RequestedAxis::kBoth: return false;
  }
  return false;
}

bool extra_parts_zero(const LayoutOutput& o) {
  return !o.first_baseline_x && o.top_margin.start == 0 && o.top_margin.end == 0 && o.bottom_margin.start == 0 &&
         o.bottom_margin.end == 0 && !o.margins_can_collapse_through;
}

}  // namespace

CacheKey layout_cache_key(const LayoutInput& in) {
  CacheKey k;
  k.key1 = (uint64_t(axis_key(in.known_dimensions.width, in.available_space.width)) << 32) |
           axis_key(in.known_dimensions.height, in.available_space.height);
  const uint32_t pw = in.parent_size.width ? bits(*in.parent_size.width) : kUnknownParent;
  const uint32_t ph = in.parent_size.height ? bits(*in.parent_size.height) : kUnknownParent;
  // The parent sizes give up their sign bits to record the requested axis: upper for horizontal,
  // lower for vertical, both for kBoth.
  k.key2 = ((uint64_t(pw) << 32) | ph) & ~(kUpperSign | kLowerSign);
  if (in.axis != RequestedAxis::kVertical) k.key2 |= kUpperSign;
  if (in.axis != RequestedAxis::kHorizontal) k.key2 |= kLowerSign;
  // A set bit marks an unknown size: a known width with an unknown height gives 2.
  k.axes = uint8_t((in.known_dimensions.width ? 0 : 1) | (in.known_dimensions.height ? 0 : 2));
  k.mode = uint8_t((in.vertical_margins_are_collapsible.end ? 1 : 0) |
                   (in.sizing_mode == SizingMode::kInherentSize ? 2 : 0) |
                   (in.vertical_margins_are_collapsible.start ? 4 : 0));
  return k;
}

CacheExtra& layout_cache_extra_get_or_create(std::unique_ptr<CacheExtra>& extra) {
  if (!extra) extra = std::make_unique<CacheExtra>();
  return *extra;
}

void layout_cache_extra_release(ExtraHead& head) {
  // Swapping with an empty vector gives the memory back, which clear() alone would not promise.
  if (head.tag != kExtraHeadNone) std::vector<float>().swap(head.list);
  head = ExtraHead{};
}

void layout_cache_clear(NodeCache& cache, CacheExtra* extra) {
  // Zeroing the word also resets the hand, the referenced bits and the axes. Slot contents stay
  // behind but can't be reached without their valid bits.
  if (cache.word & kCacheAnyValid) cache.word = 0;
  if (extra) {
    extra->axes = 0;
    extra->items.clear();
    layout_cache_extra_release(extra->head);
  }
}

void layout_cache_store(NodeCache& c, std::unique_ptr<CacheExtra>& extra, const LayoutInput& in,
                        const LayoutOutput& out) {
  if (in.run_mode == RunMode::kHiddenLayout) return;
  const CacheKey k = layout_cache_key(in);

  if (in.run_mode == RunMode::kPerformLayout) {
    // NaN stands for no baseline, and the lookup turns it back into an empty value.
    c.final = {k.key1, k.key2, out.size.width, out.size.height, out.content_size.width, out.content_size.height,
               out.first_baseline_y.value_or(std::numeric_limits<float>::quiet_NaN()), k.mode};
    c.word |= kCacheFinalValid;
    c.word = (c.word & ~(3u << 30)) | (uint32_t(k.axes) << 30);
    if (extra_parts_zero(out)) {
      // Margins left from an earlier layout must go, or the lookup would return them with the new
      // size.
      if (extra) layout_cache_extra_release(extra->head);
    } else {
      ExtraHead& h = layout_cache_extra_get_or_create(extra).head;
      h.tag = 0;
      h.second_baseline = out.first_baseline_x.value_or(std::numeric_limits<float>::quiet_NaN());
      h.top_margin = out.top_margin;
      h.bottom_margin = out.bottom_margin;
      h.flag = out.margins_can_collapse_through;
    }
    return;
  }

  // Compute size: a result that depends on collapsing margins is not reusable alone.
  if (out.top_margin.start != 0 || out.top_margin.end != 0 || out.bottom_margin.start != 0 ||
      out.bottom_margin.end != 0 || out.margins_can_collapse_through)
    return;
  // An entry with the same key is refreshed in place, so no duplicate takes a second slot. The
  // requested axis is part of key2, so results for different axes are kept apart.
  for (int i = 0; i < kCacheSlotCount; ++i) {
    if (i >= 2 && !extra) break;
    MeasureSlot& s = slot_at(c, extra.get(), i);
    if (slot_valid(c, i) && s.key1 == k.key1 && s.key2 == k.key2 && s.mode == k.mode &&
        slot_axes(c, extra.get(), i) == k.axes) {
      s.width = out.size.width;
      s.height = out.size.height;
      set_referenced(c, i, true);
      return;
    }
  }
  int h = hand(c);
  if (h >= kCacheSlotCount) h = 0;
  // Picks a victim by second chance: a referenced slot loses its bit and is passed over, and the
  // first unreferenced one is taken. The loop ends because one full turn clears the bits; with all
  // set and the hand at 1, it comes back to 1. A fresh cache starts at 0 and fills in order.
  while (slot_referenced(c, h)) {
    set_referenced(c, h, false);
    h = (h + 1) % kCacheSlotCount;
  }
  // This must come before slot_at, which reads through the extra for these slots.
  if (h >= 2) layout_cache_extra_get_or_create(extra);
  MeasureSlot& s = slot_at(c, extra.get(), h);
  s = {k.key1, k.key2, out.size.width, out.size.height, k.mode};
  c.word |= 1u << h;
  set_referenced(c, h, true);
  set_slot_axes(c, extra.get(), h, k.axes);
  set_hand(c, (h + 1) % kCacheSlotCount);
}

// Fills out and returns true on a hit; on a miss out is left untouched. The cache is not const
// because a slot hit sets its referenced bit.
bool layout_cache_lookup(NodeCache& c, const std::unique_ptr<CacheExtra>& extra, const LayoutInput& in,
                         LayoutOutput* out) {
  if (!(c.word & kCacheAnyValid)) return false;
  const CacheKey k = layout_cache_key(in);
  if (in.run_mode == RunMode::kPerformLayout) {
    if (!(c.word & kCacheFinalValid) || c.final.key1 != k.key1 || c.final.key2 != k.key2 ||
        c.final.mode != k.mode || ((c.word >> 30) & 3) != k.axes)
      return false;
    LayoutOutput o;
    o.size = {c.final.width, c.final.height};
    o.content_size = {c.final.content_width, c.final.content_height};
    if (!std::isnan(c.final.first_baseline)) o.first_baseline_y = c.final.first_baseline;
    if (extra && extra->head.tag != kExtraHeadNone) {
      if (!std::isnan(extra->head.second_baseline)) o.first_baseline_x = extra->head.second_baseline;
      o.top_margin = extra->head.top_margin;
      o.bottom_margin = extra->head.bottom_margin;
      o.margins_can_collapse_through = extra->head.flag;
    }
    *out = o;
    return true;
  }
  // Any other run mode, hidden layout included, is never answered from here.
  if (in.run_mode != RunMode::kComputeSize) return false;
  // The whole parent size is compared: a size measured against another parent height can
  // differ when the node resolves a vertical percentage.
  const uint64_t parent = k.key2 & ~(kUpperSign | kLowerSign);
  for (int i = 0; i < kCacheSlotCount; ++i) {
    if (i >= 2 && !extra) break;
    const MeasureSlot& s = slot_at(c, extra.get(), i);
    if (!slot_valid(c, i) || s.key1 != k.key1 || s.mode != k.mode || slot_axes(c, extra.get(), i) != k.axes)
      continue;
    if ((s.key2 & ~(kUpperSign | kLowerSign)) != parent) continue;
    // The axis is compared more loosely than in the store: a slot measured for both axes answers
    // any request, while a single-axis slot answers only its own.
    if (!answers_axis(s.key2, in.axis)) continue;
    set_referenced(c, i, true);
    LayoutOutput o;
    // Slots keep just the size, so the rest of the output stays at its defaults.
    o.size = {s.width, s.height};
    *out = o;
    return true;
  }
  return false;
}

}  // namespace zarn::layout
