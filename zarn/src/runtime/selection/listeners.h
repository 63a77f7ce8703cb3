#pragma once
// Selection listeners: elements with `on_selection_change` are told, once per turn, when the
// selected content inside them changed, from one content built per selection and commit.
#include <memory>
#include <vector>

#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/selection/content.h"
#include "zarn/src/runtime/selection/listen_state.h"

namespace zarn {

struct SelectionView;

SelectionContentKey selection_snapshot_take(const SelectionView& rt);
bool selection_snapshot_matches(const SelectionView& rt, const SelectionContentKey& s);

// What the selection holds, built again only after the selection or a commit changed it.
std::shared_ptr<const SelectionContent> selection_content_cached(const SelectionView& rt);

// The selection-change interactions to run now, in element order; empty when nothing changed.
std::vector<Interaction> selection_change_notify(const SelectionView& rt);

}  // namespace zarn
