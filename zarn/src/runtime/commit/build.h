#pragma once
// The build stage: once per commit it turns the application's state into a new, laid-out
// element table. A full build runs the root view under a memo scope, adds the window frame,
// repairs sibling keys, realises virtual lists, flattens, lays out and repeats while the rows of
// virtual lists change height. Two cheaper routes reuse the previous table: a relayout when only
// the viewport changed, and a remount of list rows when only list windows moved.
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zarn-base/src/id_index.h"
#include "zarn-layout/src/store.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/memo/memo_store.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/placed_notes.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/elements/table_boxes.h"

namespace zarn {

// Passes of one build at most; the last one keeps every list's window and is accepted.
inline constexpr uint32_t kMaxBuildPasses = 16;

enum class BuildRoute : uint8_t { Full, Relayout, Remount };

struct BuildOutput {
  ViewOutput view_output;
  layout::LayoutStore layout;
  std::vector<ElementRecord> elements;
  IdIndex id_index;  // stable id -> index in `elements`
  std::vector<KeyedRegistration> keyed;
  std::vector<ElementRun> runs;
  std::vector<std::pair<uint32_t, uint32_t>> key_path_pairs;
  std::vector<MemoCapture> captures;
  bool has_captures = false;  // false: the route made no captures (the subtree map is kept)
  std::optional<float> caption_height;
  std::optional<std::array<float, 3>> caption_region;
  float view_factor = 1.0f;
  float zoom_request = 1.0f;
  uint8_t view_byte = 0;
  uint8_t result_flag = 0;
  float scale = 1.0f;
  BuildRoute route = BuildRoute::Full;
  // The layout reads the views registered; a route that ran no view registered none.
  std::vector<LayoutReadWatch> watches;
  uint32_t passes = 0;
  // The records with an edit state, in table order, when the route noted them as it placed them.
  std::optional<std::vector<uint32_t>> fields;
  // Whether some record holds a decoration, when the route noted it as it placed them: commit
  // apply then looks for landing holds without reading a record's second line.
  std::optional<bool> decorated;
  // What its records hold beyond their first line, when the route noted it as it placed them.
  std::optional<TableBoxes> boxes;
  // What commit apply's first walk looks for, when the route noted it as it placed them.
  std::optional<PlacedNotes> placed;
};

BuildOutput commit_build_and_layout(RuntimeBuildState& rt, const BuildRequest& req);

// The full build from a start pass (0: the first pass is a first pass; 1: it is a repeat).
BuildOutput commit_build_tree(RuntimeBuildState& rt, const BuildRequest& req, uint32_t start_pass);

// Gives up an output the commit builds again instead of applying: the records it took over go
// back to the committed table and its layout store becomes the runtime's again.
void build_output_discard(RuntimeBuildState& rt, BuildOutput&& out);

// The output of a route from its inputs and its laid-out table.
void build_output_fill(BuildOutput& out, BuildInputs& in, const BuildRequest& req, layout::LayoutStore&& store,
                       std::vector<ElementRecord>&& table, IdIndex&& by_id);

// Whether a record keeps the reuse routes away (constrained anchors and fitted sizes).
bool record_blocks_reuse(const ElementRecord& r);

// What the views' memos are compared against, for a full pass or a pass of rows only.
MemoScopeInputs build_memo_scope_inputs(const BuildRequest& req, const RuntimeBuildState& rt, bool rows_only);

// Snapshots the runtime for one build and clears its one-shot reuse flag.
BuildInputs capture_build_inputs(RuntimeBuildState& rt, const BuildRequest& req);

// The layout half every route shares: engine, rectangles, anchors, texts at final widths.
// `index_exact`: `by_id` was written for `table`, each record's id to its index. `any_props`
// false: no record holds props, so none is fitted or anchored.
void build_resolve_layout(RuntimeBuildState& rt, const BuildRequest& req, layout::LayoutStore& store,
                          std::vector<ElementRecord>& table,
                          IdIndex& by_id, bool index_exact = false, bool rects_current = false,
                          bool any_props = true);

}  // namespace zarn
