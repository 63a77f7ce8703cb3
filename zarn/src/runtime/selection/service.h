#pragma once
// The selection as the rest of the runtime reaches it: every change goes through
// `selection_send` (which keeps the content signature and tells paint), the pointer paths'
// services, the commit's repair, the ranges paint draws and the Select All and Copy keys.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/records/selection_state.h"

namespace zarn {

struct InputNeighbours;
struct SelectionView;
struct TurnEffects;

// Applies one event, and after a change the bookkeeping that follows every change.
std::optional<SelectionChange> selection_send(const SelectionView& rt, SelectionEvent event);

// The hash of what lies strictly between the two ends, in the anchor's scope; 0 without one.
uint64_t selection_content_signature(const SelectionView& rt, const SelectionLocation& anchor,
                                     const SelectionLocation& focus);

// Binds the pointer paths' selection services to this runtime.
void selection_bind_pointer(InputNeighbours& n, const std::function<SelectionView()>& view);

// After a commit: a lost end is taken over by its one equivalent element, a selection whose end
// is gone or whose inside changed is cleared, and the snapshots follow the texts.
bool selection_after_commit(const SelectionView& rt);

// The ranges the text painter highlights, for this frame's table.
std::vector<SelectedRange> selection_paint_ranges(const SelectionView& rt);

// Control+A and Control+C outside editable fields; answers whether the key was taken. Asked
// before the focused element's key handlers (Copy, and Select All while a selection exists)
// and again after them (Select All without one).
bool selection_key_command(const SelectionView& rt, char32_t character, TurnEffects& effects,
                           bool after_handlers);

}  // namespace zarn
