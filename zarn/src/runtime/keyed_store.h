#pragma once
// What the runtime keeps by element key: the stable node ids by key path, and the scroll places
// (viewports, stacks, row heights) by those ids. Forgetting a key drops both, so an element
// that comes back starts as new.
#include <string_view>

#include "zarn/src/runtime/anchor/assign.h"
#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/scroll/scroll_runtime.h"

namespace zarn {

// Drops every key path that starts with `key`, or whose part after any "/" does (no boundary
// after it: "row1" also matches "row10"), then every scroll record whose id no path keeps.
// Answers whether anything went.
bool keyed_state_forget(StableIds& ids, ScrollRuntime& scroll, std::string_view key);

// The keys the handlers asked to forget, in asking order; each forget wants a new frame.
void runtime_forget_keys(Runtime& rt, TurnEffects& effects);

}  // namespace zarn
