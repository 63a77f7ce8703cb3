#pragma once
// What the commit did to elements rather than how they moved: the view rebuilt while a scroll
// runs (scroll-commit), an element leaving as a copy of it mounts (remount), a second element
// under one key (twice), scrolled content losing its pin to its end (unpinned), and a travel
// that ends where the element's clip hides it (lands-unseen). Each appends findings.
#include <cstdint>
#include <string_view>
#include <vector>

#include "zarn/src/motion_gate/check/check.h"
#include "zarn/src/telemetry/commit_causes.h"

namespace zarn {

void check_scroll_commits(CheckRun& run);
void check_remounts(CheckRun& run);
void check_twice(CheckRun& run);
void check_unpinned(CheckRun& run);
void check_lands_unseen(CheckRun& run);

}  // namespace zarn
