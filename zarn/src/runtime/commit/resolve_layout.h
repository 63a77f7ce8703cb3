#pragma once
// The layout half of a commit turn: the engine over the node store from the root, the second
// runs for aspect-fitted and size-constrained anchored elements, and the record rectangles.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>

#include "zarn-base/src/id_index.h"
#include "zarn-layout/src/store.h"
#include "zarn-layout/src/store_tree.h"
#include "zarn/src/runtime/anchor/assign_rects.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

struct RuntimeBuildState;

// An element's aspect-fit block: the largest box of `ratio` (width / height) in its node.
struct AspectFitBlock {
  float ratio = 1.0f;
  layout::LayoutStyle style;
};

struct LayoutTurnInputs {
  float viewport_w = 0.0f;
  float viewport_h = 0.0f;
  bool auto_height = false;  // the window sizes its height to its content
  // Per element, indexed like the records; shorter spans mean "none" for the rest.
  std::span<const std::optional<AspectFitBlock>> aspect_fit;
  std::span<const std::optional<AnchorSpec>> anchor_specs;
  // The composed scale transform of an element's ancestors as the motion scene presents them;
  // absent: the identity.
  std::function<AnchorRect(std::span<const ElementRecord>, uint32_t, AnchorRect)> ancestor_transform;
  float scale_factor = 1.0f;
  // The frame's layout time counter in milliseconds; null when neither per-frame tracing nor
  // the performance counters are on.
  double* layout_ms = nullptr;
  // The id index was written for these records: each record's id maps to its index.
  bool index_exact = false;
  // The records are those the last layout gave their rectangles, with the same nodes and
  // parents: only what the engine moved is assigned again.
  bool rects_current = false;
};

struct LayoutTurnReport {
  uint32_t engine_runs = 0;
  uint32_t aspect_fitted = 0;
  uint32_t constrained = 0;
};

// The root node's style for the turn: its element's style sized to the viewport, or with an
// automatic height in auto-height mode. A node whose style changes is marked dirty; one that
// already has that style keeps its cache.
void layout_root_style(layout::LayoutStore& store, uint32_t root, const layout::LayoutStyle& style,
                       float viewport_w, float viewport_h, bool auto_height);

// Empties the cache of `record`'s node and of its ancestors' nodes, up to the first whose cache
// is already empty.
void layout_invalidate_up(layout::LayoutStore& store, std::span<const ElementRecord> records,
                          uint32_t record);

// Runs the engine over the runtime's leaf measurements (at most three times), assigns ids and
// rectangles, places anchored elements beside their anchors as scrolled now, and lays every text
// out again at its final content width (node width less the left and right insets, at least 0).
// Records[0] is the root; its node must already carry the turn's root style.
LayoutTurnReport resolve_layout(RuntimeBuildState& rt, layout::LayoutStore& store,
                                IdIndex& by_id,
                                std::span<ElementRecord> records, const LayoutTurnInputs& in);

}  // namespace zarn
