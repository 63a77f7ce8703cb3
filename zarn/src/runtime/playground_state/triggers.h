#pragma once
// What the side panel and the playground keys both read of the selected entry.
#include <string>
#include <vector>

#include "zarn/src/runtime/playground_state/playground_state.h"

namespace zarn {

struct EntryTrigger {
  char32_t key = 0;
  std::string label;
};

// The selected entry's triggers, the one on "r" first; every entry but a plain page offers
// Replay there.
std::vector<EntryTrigger> entry_triggers(const PlaygroundState& s);

}  // namespace zarn
