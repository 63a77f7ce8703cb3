#pragma once
// A small tree of its own for the engine: nodes with full styles, children lists, optional word
// content (a stand-in for text: boxes that wrap greedily into lines) and a per-node result cache.
// The dump tool, the fixtures and the benchmark run the engine over it.
#include <cstdint>
#include <optional>
#include <vector>

#include "zarn-layout/src/engine/compute.h"

namespace zarn::layout {

struct StandaloneNode {
  // The children and the leaf flag first: every visit reads them with the start of the style.
  std::vector<uint32_t> children;
  bool measured = false;
  FullStyle style;
  std::vector<Size<float>> words;  // content boxes laid out in lines, each line as tall as its tallest
  NodeLayout layout;
  // Cache entries keyed by the whole request (the engine leaves out the parent sides the node's
  // percentages do not refer to): up to nine sizes, and one final layout. Only the last final
  // layout is kept, since the children's layouts are those it wrote.
  struct Key {
    uint64_t space = 0;
    uint64_t parent = 0;
    uint8_t tags = 0;
    uint8_t modes = 0;
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key;
    LayoutOutput out;
  };
  std::vector<Entry> cache;
  std::optional<Entry> final_layout;
  uint8_t next_victim = 0;

  ItemCacheSlot items;  // a container's resolved items, emptied with the cache

  void clear_cache() {
    cache.clear();
    final_layout.reset();
    items.clear();
  }
  uint32_t parent = 0xFFFFFFFFu;
};

struct StandaloneTree {
  std::vector<StandaloneNode> nodes;
  uint64_t measure_calls = 0;
};

uint32_t standalone_add(StandaloneTree& t, FullStyle style, uint32_t parent = 0xFFFFFFFFu);
// Clears the caches of a node and of every ancestor (a changed node invalidates its parents).
void standalone_mark_dirty(StandaloneTree& t, uint32_t node);
LayoutTree standalone_layout_tree(StandaloneTree& t);
// Size of word content laid out under the known width or the available width.
Size<float> words_measure(const std::vector<Size<float>>& words, Size<OptF> known,
                          Size<AvailableSpace> available);

}  // namespace zarn::layout
