#pragma once
// After a commit the selection is checked against the new table: a selection one of whose ends
// (or the element its moving end is over) left the tree is cleared; otherwise the text its
// moving end is over is read again, since a rebuild may have changed it.
namespace zarn {

struct Runtime;

// Answers whether the selection changed.
bool selection_repair(Runtime& rt);

}  // namespace zarn
