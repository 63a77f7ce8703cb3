#pragma once
// The run without a window, where no display can be opened: the loop applies the updates
// posted from other threads, calls the per-turn callback, opens the pages it asked for and ends
// when it asks to quit or to restart, or when a quit is posted. The other window requests have
// nothing to act on and are dropped.
#include "zarn-base/src/result.h"
#include "zarn/src/app/app_spec.h"

namespace zarn {

Status run_windowless(AnyAppSpec& spec);

// The run holds a copy erased: a loop that can't be built leaves the caller its record.
template <class State>
Status run_windowless(AppSpec<State>& spec) {
  AnyAppSpec any = app_spec_erase(spec);
  return run_windowless(any);
}

}  // namespace zarn
