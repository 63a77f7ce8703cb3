#pragma once
// The row side of a virtual stack: before layout its children become exactly the rows of its
// window (built by its row builder, or kept from its own children), rows that must live outside
// the window are built for the detached text collection, and edit states being typed in rows
// that leave are kept; after layout the rows' heights are recorded and the build is told
// whether the rows still cover their viewports.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn-base/src/id_index.h"
#include "zarn/src/el/el.h"
#include "zarn/src/el/virtual_rows.h"
#include "zarn/src/runtime/commit/build_state.h"

namespace zarn {

void build_virtual_rows(BuildInputs& in, El& list, const std::string& list_path,
                        std::shared_ptr<VirtualRows> rows, bool inherited_hidden,
                        const std::optional<std::string>& selection_path);

// One row of an index-built list, built by its row builder under its own memo scope (the list's
// key and the row's), with its row key; a row whose keys clash is reported and repaired.
El remount_builder_lookup(BuildInputs& in, const VirtualRows& rows, const std::string& list_path,
                           const std::string& row_key, uint64_t index);

// Copies the edit states being typed in `el`'s subtree into `map` under their key paths.
void el_subtree_scan(const El& el, const std::string& parent_path, uint64_t index, bool hidden,
                     std::unordered_map<std::string, EditState>& map);

// After layout: records row heights, viewport extents and origins and applies the scroll
// anchor. `by_id` maps stable ids to `table`'s indices. True when some list's rows no longer
// cover its viewport; `unsettled` (when given) receives those lists' key paths.
bool measure_virtual_rows(RuntimeBuildState& rt, std::span<const ElementRecord> table,
                          const IdIndex& by_id, bool forced,
                          std::vector<std::string>* unsettled = nullptr);

}  // namespace zarn
