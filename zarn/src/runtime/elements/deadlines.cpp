/*
 * Keeps a sorted vector of doubles free of duplicates through binary search.
 */
#include "zarn/src/runtime/elements/deadlines.h"

#include <algorithm>
#include <compare>

namespace zarn {

void deadline_insert(std::vector<double>& deadlines, double t) {
  t += 0.0;  // a negative zero becomes zero
  auto less = [](double a, double b) { return std::strong_order(a, b) < 0; };
  // strong_order ranks NaN as well, so the search keeps a valid order.
  auto it = std::lower_bound(deadlines.begin(), deadlines.end(), t, less);
  if (it != deadlines.end() && std::strong_order(*it, t) == 0) return;
  deadlines.insert(it, t);
}

}  // namespace zarn
