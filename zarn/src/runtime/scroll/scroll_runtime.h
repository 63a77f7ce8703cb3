#pragma once
// What scrolling keeps in a window's runtime: a state per viewport, the virtual stacks and their
// row heights, the holds, the touch capture, and the time the substeps and the growth follow
// have not used yet.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zarn/src/runtime/scroll/holds.h"
#include "zarn/src/runtime/scroll/motion_axis.h"
#include "zarn/src/runtime/scroll/scroll_state.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"
#include "zarn/src/runtime/scroll/subtree_ends.h"
#include "zarn/src/runtime/scroll/touch.h"
#include "zarn/src/runtime/scroll/virtual_stack.h"

namespace zarn {

// The scroll viewports of one table, and their content ends while nothing but the table decides
// them (no virtual stack): the per-frame pass then costs nothing per element.
struct ViewportEnds {
  std::optional<uint64_t> stamp;  // the table stamp they were found for
  size_t count = 0;               // and its element count
  std::vector<uint32_t> viewports;
  std::vector<double> ends, x_ends;  // per viewport, while the ends are kept
  bool ends_kept = false;
};

struct ScrollRuntime {
  ScrollStates states;     // by the viewport's stable node id
  VirtualStacks stacks;    // by the stack's stable node id
  RowHeights row_heights;  // by the row's stable node id
  // A row's key path by its stable id, for the anchors frozen on sticky rows.
  std::unordered_map<uint64_t, std::string> row_key_paths;
  ScrollHolds holds;
  TouchScrollCapture touch;
  float substep_carry = 0;  // s, of the virtual stack motion
  float follow_time = 0;    // s not yet given to the growth follow; taken by every offsets pass
  ViewportEnds viewport_ends;
  SubtreeEnds subtree_ends;  // of the current table, for stepping over a viewport's children
};

}  // namespace zarn
