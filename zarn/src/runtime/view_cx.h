#pragma once
// Nested view contexts: view code that runs a nested piece of view code with a context of its
// own (the playground's story headers and stages) makes a child of its context and folds it
// back when the nested code returns. What the child's views asked for travels back; the keyed
// registrations it made join the parent's list; its copies of the frame's values are dropped.
#include "zarn/src/runtime/commit/build_types.h"

namespace zarn {

// A child with a copy of every member (the keyed list with its entries' identities shared).
ViewCx cx_new(const ViewCx& parent);

// Folds the child back: the view requests (output and caption) replace the parent's whole, the
// zoom request, view factor and returned view byte are handed back as they stand, the result
// flag stays set once either side set it, and the child's keyed registrations the parent lacks
// are appended in order; the layout reads it registered join the parent's.
void cx_finish(ViewCx& parent, ViewCx&& child);

}  // namespace zarn
