#pragma once
// What views reach beyond the builders: reading their own layout, selecting from a handler,
// memoised views, live text, rewind tapes, icons, the selection a copy handler reads, and what
// a copy puts on the clipboard with how it went.
#include "zarn/src/clipboard/content.h"
#include "zarn/src/clipboard/ownership.h"
#include "zarn/src/live/live_text.h"
#include "zarn/src/memo/memo.h"
#include "zarn/src/rewind/tape.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/selection/content.h"
#include "zarn/src/runtime/selection/requests.h"
#include "zarn/src/text/icon.h"
