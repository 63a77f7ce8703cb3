#pragma once
// What delivering queued interactions reads and changes of a window's runtime beside input's
// view: the application's window key filter and modifiers report, the value a drag's steps hand
// on, the counts and flags of handler runs that asked not to count as a state change, and the
// playground's keys. One is made for each call from the runtime; it holds no state of its own.
#include <cstdint>
#include <functional>
#include <optional>

#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

// What the window's key filter gets while the playground is open: keys as without it, none
// (the playground and its story take them), or keys before the playground's own.
enum class PlaygroundFilter : uint8_t { Normal, Skip, First };

struct DispatchView {
  InputView in;
  const std::function<bool(Cx&, const Key&)>& key_filter;
  const std::function<void(Cx&, const Modifiers&)>& modifiers_report;
  uint32_t& drag_carry;
  uint64_t& no_rebuild_count;
  bool& frame_request_pending;
  // The refresh request for live values: the live latch's state (0 off, 1 idle, 2 active, 3
  // running), which a handler that changed only live values makes active again.
  uint8_t& frame_request_level;
  bool& latch_wake;  // this frame's latch run is forced
  // The playground's keys: its open shortcut, its filter field's, and its own.
  std::function<bool(const KeyEvent&, bool repeat)> playground_open_shortcut;
  std::function<bool(const KeyEvent&)> playground_filter_key;
  // A story's key callback runs in the context it is given; Escape comes after every other stage.
  std::function<bool(const KeyEvent&, bool repeat, Cx&)> playground_key;
  std::function<bool(const KeyEvent&)> playground_escape;
  std::function<PlaygroundFilter()> playground_filter;
  // A key for the story runs the key handling it is given as if the stage held focus; while it
  // runs, the story's drawing stands in for focus for key handlers.
  std::function<bool(const std::function<bool()>& key_handling)> playground_route_key;
  std::function<std::optional<uint32_t>()> playground_routing_target;
};

}  // namespace zarn
