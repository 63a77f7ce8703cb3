#pragma once
// What keeping scroll anchors and revealing targets read and change of a window's runtime: the
// scroll state, the virtual lists, the pointer, whether this frame moves instantly, the scroll
// tables as they stand and a commit of the current state. One is made for each call from the
// runtime; it holds no state of its own.
#include <functional>
#include <string>
#include <unordered_map>

#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

struct PointerState;
struct ScrollRuntime;
struct VirtualListState;

struct ScrollPassView {
  ScrollRuntime& scroll;
  std::unordered_map<std::string, VirtualListState>& lists;
  PointerState& pointer;
  bool reduced_motion = false;
  bool instant_frame = false;  // this frame's requests do not animate
  std::function<ScrollTables()> tables;        // read again after each commit
  std::function<void(TurnEffects&)> commit;    // commits the current state with these effects
};

}  // namespace zarn
