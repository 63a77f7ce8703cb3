#pragma once
// The engine's view of the layout node store: children runs, styles (compact styles are
// expanded once and kept until they change), the node caches and the layout results.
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
  // When given, a byte per node, set to 1 where the engine wrote a result that differs from
  // the one the node had.
  std::vector<uint8_t>* moved = nullptr;
};

// The tree over `engine.store`; valid while `engine` lives and the store keeps its nodes.
LayoutTree layout_store_tree(LayoutStoreEngine& engine);

// One engine run over the store from `root`: empties the caches on the paths of the nodes
// marked since the last run, lays out, then clears the marks so that the next run redoes
// only what changes after this one. With `moved`, the nodes whose result changed are marked
// in it (grown to the store's nodes; earlier marks stay).
void layout_store_compute(LayoutStore& store, uint32_t root, Size<AvailableSpace> available,
                          const StoreMeasureFn& measure, std::vector<uint8_t>* moved = nullptr);

}  // namespace zarn::layout
