#pragma once
// Every offset is used within [0, max]. A maximum that is negative, not a number or infinite
// counts as 0, so no clamp ever sees its lower bound above its upper one, and an offset that is
// not a number becomes 0.
namespace zarn {

inline double scroll_max_bound(double max_offset) {
  return max_offset > 0 && max_offset < 1e300 ? max_offset : 0.0;
}

inline double scroll_clamp_offset(double offset, double max_offset) {
  const double m = scroll_max_bound(max_offset);
  if (!(offset > 0)) return 0.0;
  return offset < m ? offset : m;
}

}  // namespace zarn
