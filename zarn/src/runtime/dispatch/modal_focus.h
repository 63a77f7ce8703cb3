#pragma once
// The stack of open modals with the focus each one gives back when it closes: a modal that opens
// takes focus into it, one that closes returns focus to where it came from (without the ring
// when it was a menu opened by the pointer). Commits send the stack's changes.
#include <vector>

#include "zarn/src/runtime/input/input_view.h"
#include "zarn/src/runtime/records/modal_records.h"

namespace zarn {

// The stack after the change, and what it asks of focus (at most one request).
std::vector<ModalRequest> modal_stack_apply(ModalStack& stack, const ModalChange& change);

// Applies one change to the runtime's stack and performs its request.
void modal_focus_scope(const InputView& iv, const ModalChange& change);

// After a commit installed its table and modal scope: pops the modals that vanished, pushes the
// active one and brings focus inside it.
void modal_focus_after_commit(const InputView& iv);

}  // namespace zarn
