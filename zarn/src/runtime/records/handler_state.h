#pragma once
// The state element handlers receive: the running application's, or the scene's own while the
// playground shows one on the stage, so a click on the stage never reaches the real state.
#include "zarn/src/runtime/records/cx.h"

namespace zarn {

struct Runtime;

HandlerState handler_state_view(const Runtime& rt);

}  // namespace zarn
