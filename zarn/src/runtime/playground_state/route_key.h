#pragma once
// Keys meant for the selected story, as if its stage held focus: whatever holds focus elsewhere
// (the list, the filter, the side column's slot) steps aside for the key and gets focus back
// after it, unless the story's handlers focused one of their own elements meanwhile.
#include <cstdint>
#include <functional>
#include <optional>

#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/playground_state/playground_view.h"

namespace zarn {

// Runs `key_handling` (the window's key handling for the key) with the keys on the stage;
// answers what it answered.
bool playground_route_key(const PlaygroundView& pv, const std::function<bool()>& key_handling);

// While a routed key is on its way: the element that stands in for focus for the key handlers,
// the root of what the story drew on the stage.
std::optional<uint32_t> playground_routing_target(const PlaygroundView& pv);

// Queues a key for the story, to be routed as above on the next turn.
void playground_key_to_story(const PlaygroundView& pv, const KeyEvent& event);

}  // namespace zarn
