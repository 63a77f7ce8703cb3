#pragma once
// The stack of open modals with the focus each one gives back when it closes: a modal that opens
// takes focus into it, one that closes returns focus to where it came from (without the ring
// when it was a menu opened by the pointer). Commits send the stack's changes.
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/input/input_view.h"
#include "zarn/src/runtime/records/modal_records.h"

namespace zarn {

// The stack after the change, and what it asks of focus (at most one request).
std::vector<ModalRequest> modal_stack_apply(ModalStack& stack, const ModalChange& change);

// Applies one change to the runtime's stack and performs its request.
void modal_focus_scope(const InputView& iv, const ModalChange& change);

// After a commit installed its table and modal scope: pops the modals that vanished, pushes the
// active one and brings focus inside it. A modal that opens gives focus back, when it closes, to
// `commit_start_focus` (the focus as the commit began) when focus is already inside it or
// `handed_over` says the commit itself moved focus; else to the focus it finds.
void modal_focus_after_commit(const InputView& iv, const std::optional<std::string>& commit_start_focus,
                              bool handed_over);

// Focus that landed on an item of a focus group which hands focus to its preferred item moves
// to that item, unless it is a field or the preferred item itself.
void focus_group_redirect(const InputView& iv);

}  // namespace zarn
