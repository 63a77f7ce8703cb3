#pragma once
// The tree the engine works over: a table of functions with an opaque context, so that the same
// engine runs over the layout node store and over the small standalone tree of the tools and tests.
#include <cstdint>

#include "zarn-layout/src/engine/item_cache.h"
#include "zarn-layout/src/engine/style.h"
#include "zarn-layout/src/engine/types.h"

namespace zarn::layout {

struct LayoutTree {
  void* ctx = nullptr;
  uint32_t (*child_count)(void* ctx, uint32_t node) = nullptr;
  uint32_t (*child)(void* ctx, uint32_t node, uint32_t i) = nullptr;
  const FullStyle& (*style)(void* ctx, uint32_t node) = nullptr;
  // Measured leaves (text, images): content size for the given known content-box sizes and
  // available content-box space.
  bool (*is_measured)(void* ctx, uint32_t node) = nullptr;
  Size<float> (*measure)(void* ctx, uint32_t node, Size<OptF> known,
                         Size<AvailableSpace> available) = nullptr;
  // Cache: lookup fills *out and answers true on a hit; store records a result.
  bool (*cache_get)(void* ctx, uint32_t node, const LayoutInput& in, LayoutOutput* out) = nullptr;
  void (*cache_put)(void* ctx, uint32_t node, const LayoutInput& in, const LayoutOutput& out) =
      nullptr;
  // Empties a node's cache: a hidden node's final layout no longer stands for its children.
  void (*cache_clear)(void* ctx, uint32_t node) = nullptr;
  void (*set_layout)(void* ctx, uint32_t node, const NodeLayout& layout) = nullptr;
  // The node's slot for its resolved items (null: the tree keeps none); emptied with its cache.
  ItemCacheSlot* (*item_cache)(void* ctx, uint32_t node) = nullptr;
};

}  // namespace zarn::layout
