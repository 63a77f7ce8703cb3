#pragma once
// A runtime's wake-up deadlines: runtime seconds, ascending under the total order of doubles,
// each time once. The event loop wakes the window at the first one.
#include <vector>

namespace zarn {

// Inserts a deadline at its place unless an equal one is there (a negative zero counts as zero).
void deadline_insert(std::vector<double>& deadlines, double t);

}  // namespace zarn
