#pragma once
// Each frame the layout is read back for the elements with a layout handler: an element whose
// rectangle (its containers' scroll offsets taken off) moved by more than half a pixel since it
// was last reported, or that is new, is told so by the next turn. While reads are suspended the
// rectangles are only remembered.
#include <optional>
#include <span>

#include "zarn/src/runtime/layout_read/read_back_view.h"
#include "zarn/src/runtime/layout_read/resolve_target.h"
#include "zarn/src/runtime/selection/rects.h"

namespace zarn {

// Answers whether a report was queued.
bool layout_read_back(const LayoutReadBackView& v);

// What the target named selection reads: the bounds of its rectangles, none without any.
std::optional<ReadRect> selection_read_rect(std::span<const SelectionRect> rects);

}  // namespace zarn
