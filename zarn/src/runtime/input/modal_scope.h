#pragma once
// The flags of the active modal scope, computed from the element table.
#include "zarn/src/runtime/records/modal_records.h"

namespace zarn {

struct InputTables;

// Recomputes the flags for the current element table: the modal root is the last element in
// document order that has a dismiss handler, is not leaving and is attached to the motion scene
// with all its ancestors; inside are the root, everything after it, the window's caption buttons,
// and, until nothing changes, children of inside elements and pop-overs anchored to an inside one.
ModalScope modal_scope_flags_compute(const InputTables& tables);
void modal_scope_flags_update(ModalScope& scope, const InputTables& tables);

}  // namespace zarn
