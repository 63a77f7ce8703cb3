#pragma once
// The services the pointer paths call that live with other parts of the runtime (hover and its
// delays, the tooltip, the title-bar tracker, the text selection, the playground, secondary
// presses, file drags). Each is optional: while a service is absent its call does nothing and
// its query answers "nothing there". When a service lands, its call replaces the entry here.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/el/visual.h"

namespace zarn {

// Selection granularity of a press: by click count.
enum class SelectionGranularity : uint8_t { Characters = 0, Words = 1, Lines = 2 };

namespace selection_command {
// A new selection anchored in `element` at `offset`, widened by the granularity.
struct Start {
  std::string key_path;
  uint32_t element = 0;
  uint64_t offset = 0;
  SelectionGranularity granularity = SelectionGranularity::Characters;
};
struct Extend {
  uint32_t element = 0;
  uint64_t offset = 0;
};
// The moving end goes to `element` at `offset`, widened by the selection's own granularity.
struct DragTo {
  uint32_t element = 0;
  uint64_t offset = 0;
};
struct EndDrag {};
struct Clear {};
}  // namespace selection_command

using SelectionCommand = std::variant<selection_command::Start, selection_command::Extend,
                                      selection_command::DragTo, selection_command::EndDrag,
                                      selection_command::Clear>;

namespace titlebar_event {
struct ElementPress {  // a primary press on a bare title-bar element
  double time = 0;
  Point point;
  double interval = 0;
};
struct AreaPress {  // a primary press on nothing
  bool on_title_bar = false;
  double time = 0;
  Point point;
  double interval = 0;
};
struct Reset {};
}  // namespace titlebar_event

using TitlebarEvent = std::variant<titlebar_event::ElementPress, titlebar_event::AreaPress, titlebar_event::Reset>;

struct InputNeighbours {
  // Hover: the guard every user input updates, the pointer's new place, a recompute without a
  // move.
  std::function<void()> hover_guard_input;
  std::function<void(Point)> hover_pointer_moved;
  std::function<void()> hover_refresh;

  // Tooltip: input activity (it acts only while pending, showing or suppressed); a press gives
  // its point, so that a press on the very help target that shows keeps the tooltip.
  std::function<void(std::optional<Point> press)> tooltip_activity;

  // Title-bar press tracker.
  std::function<void(const TitlebarEvent&)> titlebar;
  std::function<void()> titlebar_clear_result;

  // Text selection. Every command also refreshes the realised virtual rows.
  std::function<void(const SelectionCommand&)> selection_command;
  std::function<std::optional<uint64_t>(uint32_t element, Point)> link_at_point;
  std::function<std::optional<uint64_t>(uint32_t element, Point)> selectable_offset_at;
  std::function<bool(uint32_t element)> selection_extendable;  // a selection exists that may extend there
  std::function<bool()> selection_drag_active;
  std::function<bool()> selection_resolves;
  std::function<bool()> selection_not_empty;
  // The element of a selection that lies inside one element whose anchor is not found by key.
  std::function<std::optional<uint32_t>()> selection_single_element;
  std::function<std::optional<uint32_t>()> selection_anchor_element;
  // The element the moving end of the selection lies in now, found by its row in a virtual
  // list; none while that row is outside the list's window. Then the element showing the end's
  // text under its key, when one is realised.
  std::function<std::optional<uint32_t>()> selection_end_element;
  std::function<std::optional<uint32_t>()> selection_end_by_text;

  // Playground: a press in zone 0 (left panel), 1 (stage) or 2 (right panel).
  std::function<void(uint8_t zone, const std::optional<std::string>& focused)> playground_press_zone;

  // A press of the secondary button.
  std::function<void(Point)> secondary_press;

};

}  // namespace zarn
