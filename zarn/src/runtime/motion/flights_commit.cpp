// Flights at commit: elements of consecutive commits that share a matched id fly from one place
// to the other. The runtime keeps no flight plan yet, so no candidate takes off; travel the
// scene already runs keeps going and is trimmed with the travel list at the commit's end.
#include "zarn/src/runtime/commit/apply_pass.h"

namespace zarn {

void flights_and_travel(CommitPass& p) { p.matched.clear(); }

}  // namespace zarn
