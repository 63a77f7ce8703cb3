#pragma once
// The measurement cache of one layout node: two inline slots, seven more in an extra block
// made on first need, a final-layout slot, and a clock with second-chance bits that picks
// the slot a new measurement replaces. Every slot remembers the sizing mode it was measured
// in: the engine asks a flex item in both modes within one layout, and a cache that emptied
// itself on every change of mode would never answer.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "zarn-layout/src/engine/item_cache.h"
#include "zarn-layout/src/engine/types.h"

namespace zarn::layout {

struct MeasureSlot {
  uint64_t key1 = 0;
  uint64_t key2 = 0;
  float width = 0;
  float height = 0;
  uint8_t mode = 0;  // the 3-bit sizing mode of the request
};

struct FinalSlot {
  uint64_t key1 = 0;
  uint64_t key2 = 0;
  float width = 0;
  float height = 0;
  float content_width = 0;
  float content_height = 0;
  float first_baseline = std::numeric_limits<float>::quiet_NaN();  // NaN = none
  uint8_t mode = 0;
};

inline constexpr uint32_t kExtraHeadNone = 2;

// The rarely non-zero parts of a final layout.
struct ExtraHead {
  uint32_t tag = kExtraHeadNone;  // 0 present, 2 none
  float second_baseline = std::numeric_limits<float>::quiet_NaN();
  Line<float> top_margin;
  Line<float> bottom_margin;
  std::vector<float> list;
  uint8_t flag = 0;  // margins collapse through
};

struct CacheExtra {
  ExtraHead head;
  MeasureSlot slots[7];  // slots 2-8
  uint16_t axes = 0;     // 2-bit axes of slot i at bit 2i - 4
  ItemCacheSlot items;   // a container's resolved items
};

// Cache word bits.
inline constexpr uint32_t kCacheSlotValidMask = 0x1FFu;       // bits 0-8
inline constexpr uint32_t kCacheFinalValid = 1u << 9;
inline constexpr uint32_t kCacheAnyValid = 0x3FFu;            // bits 0-9
inline constexpr int kCacheReferencedShift = 10;              // bits 10-18
inline constexpr int kCacheHandShift = 19;                    // bits 19-22
inline constexpr int kCacheSlotCount = 9;

struct NodeCache {
  MeasureSlot slots[2];
  FinalSlot final;
  uint32_t word = 0;
};

// The engine's request reduced to the cache's keys.
struct CacheKey {
  uint64_t key1 = 0;
  uint64_t key2 = 0;
  uint8_t axes = 0;  // bit 0: width to compute, bit 1: height to compute
  uint8_t mode = 0;  // the 3-bit sizing mode
};

CacheKey layout_cache_key(const LayoutInput& in);

void layout_cache_store(NodeCache& cache, std::unique_ptr<CacheExtra>& extra, const LayoutInput& in,
                        const LayoutOutput& out);
bool layout_cache_lookup(NodeCache& cache, const std::unique_ptr<CacheExtra>& extra, const LayoutInput& in,
                         LayoutOutput* out);
// Empties every slot.
void layout_cache_clear(NodeCache& cache, CacheExtra* extra);
CacheExtra& layout_cache_extra_get_or_create(std::unique_ptr<CacheExtra>& extra);
void layout_cache_extra_release(ExtraHead& head);

}  // namespace zarn::layout
