#pragma once
// Memo reuse: a memo root that comes back unchanged, under the same conditions, takes its
// records (and their layout nodes) from the previous table instead of being flattened again.
// Detach hands moved records back before a repeated pass; restore re-bases the subtree map
// onto the committed table.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zarn-layout/src/store.h"
#include "zarn/src/el/el.h"
#include "zarn/src/memo/memo_store.h"
#include "zarn/src/runtime/commit/flatten.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// The element against the copy its memo node holds.
bool memo_element_equal(const El& e, const El& copy);

// True when `e` is a memo root: a memo node with marker 1, not extended, equal to its copy.
bool memo_is_root(const El& e);

// The reuse context of an element flattened under `args` below `parent`.
ReuseContext memo_reuse_context(std::span<const ElementRecord> table, std::optional<uint32_t> parent,
                                const FlattenArgs& args, const FlattenContext& cx);

// Places the previous run of `e` in the table and answers its root's layout node; nothing
// changes when it answers none.
std::optional<uint32_t> memo_reuse_try(const El& e, std::optional<uint32_t> parent,
                                       const std::string& prefix, uint64_t position,
                                       const FlattenArgs& args, layout::LayoutStore& store,
                                       std::vector<ElementRecord>& table, FlattenContext& cx);

// Before a repeated pass: key path strings and moved records go back to the previous table.
void memo_reuse_detach(std::span<ElementRecord> previous, std::span<ElementRecord> table,
                       std::span<const ElementRun> runs,
                       std::span<const std::pair<uint32_t, uint32_t>> key_path_pairs);

// After commit apply: the subtree map follows the committed table (`captures` null when the
// build made none); the build's capture and run buffers go back to the store, emptied.
void memo_reuse_restore(MemoStore& store, std::span<const ElementRecord> table,
                        std::vector<MemoCapture>* captures, std::vector<ElementRun>& runs);

}  // namespace zarn
