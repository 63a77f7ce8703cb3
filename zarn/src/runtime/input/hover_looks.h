#pragma once
// Hover and press looks: once per painted frame (and after input or focus moved) each element
// that declares a hover look, a press look or a press scale gets its targets for the `hover`,
// `press` and `press-scale` properties, and their animations start. Hover goes on while the
// pointer is inside the element's hit area, press while it is pressed with the pointer on it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/runtime/input/hover_state.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

struct InputTables;

// Mode 0 or 1: this frame's guard answer from the pointer's recompute; 2: evaluate the guard
// here. Answers whether a target changed (another frame is wanted).
bool hover_update(const InputView& iv, uint8_t mode);

// What every element's hover decision of one frame shares: the press in progress, the isolating
// element under the pointer (the one with the longest key path) and the hover groups under the
// pointer or holding the visible focus.
struct HoverLookInputs {
  const std::string* pressed_key = nullptr;
  std::optional<uint32_t> isolation;
  std::vector<std::string> groups;
};
std::optional<uint32_t> hover_isolation_target(const InputView& iv, const InputTables& t);
std::vector<std::string> hover_groups_under_pointer(const InputView& iv, const InputTables& t);
HoverLookInputs hover_look_inputs(const InputView& iv, const InputTables& t);

// One element's hover decision, when it has a hover look (or follows the focus ring) and is not
// leaving.
std::optional<HoverEntry> hover_entry_for_element(const InputView& iv, const InputTables& t, uint32_t index,
                                                  const HoverLookInputs& in);

// The hover decisions of every element of the table that has one, as `hover_update` makes them.
std::vector<HoverEntry> hover_look_entries(const InputView& iv);

// The key path of the press in progress: the primary press's, else the pending secondary's.
const std::string* hover_pressed_key(const InputView& iv);

}  // namespace zarn
