#pragma once
// After a commit each virtual list notes the row that holds the keyboard focus, so that the row
// stays realised while it is scrolled out of the window and the focus is not lost.
namespace zarn {

struct FocusState;
struct RuntimeBuildState;

// A focused element that is present names its row by walking up to the list's child; one that
// is not (its row is not realised) keeps the row it was in, else the first row whose key begins
// its remaining path. Lists the focus lies outside forget their row.
void virtual_focused_rows(RuntimeBuildState& build, const FocusState& focus);

}  // namespace zarn
