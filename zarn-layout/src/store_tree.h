#pragma once
// The engine's view of the layout node store: children runs, styles (compact styles are
// expanded once per run), the node caches and the layout results.
#include <cstdint>
#include <functional>
#include <vector>

#include "zarn-layout/src/engine/tree.h"
#include "zarn-layout/src/store.h"

namespace zarn::layout {

using StoreMeasureFn =
    std::function<Size<float>(uint32_t node, uint64_t measure_key, Size<OptF> known, Size<AvailableSpace> available)>;

struct LayoutStoreEngine {
  LayoutStore* store = nullptr;
  StoreMeasureFn measure;
  // Expanded styles of compact nodes, filled on first read in a run.
  std::vector<FullStyle> expanded;
  std::vector<uint8_t> expanded_ready;
};

// The tree over `engine.store`; valid while `engine` lives and the store keeps its nodes.
LayoutTree layout_store_tree(LayoutStoreEngine& engine);

}  // namespace zarn::layout
