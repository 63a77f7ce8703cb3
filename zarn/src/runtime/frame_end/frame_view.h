#pragma once
// What the frame's own passes read and change of a window's runtime: the build state with its
// request, the commit state, input, what the last frame left for input and the frame update's
// state, the pop-up menus, the deadlines and tooltip timing, the live values and their latch,
// both clocks, and the input tables and input passes it calls. One is made for each call from
// the runtime; it holds no state of its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zarn {

struct BuildRequest;
struct CommitState;
struct ElementBox;
struct FrameOutputs;
struct FrameUpdateState;
struct InputState;
struct InputTables;
struct LiveLatch;
struct LiveRegistry;
struct Point;
struct PopupMenus;
struct RuntimeBuildState;
struct TooltipStyle;

struct FrameView {
  RuntimeBuildState& build;
  const BuildRequest& request;
  CommitState& commit;
  InputState& input;
  FrameOutputs& frame;
  FrameUpdateState& painting;
  std::span<const std::optional<ElementBox>> boxes;  // the last frame's, when they stand for the table
  const PopupMenus& popup_menus;
  std::vector<double>& deadlines;
  const std::optional<TooltipStyle>& tooltip_style;
  LiveRegistry& live_values;
  LiveLatch& live_latch;
  double now = 0;          // runtime seconds
  double motion_time = 0;  // animation seconds
  std::function<InputTables()> input_tables;  // what input reads now
  std::function<void()> modal_scope_refresh;  // after the table changed
  // Hover follows the pointer (true: hover is blocked), then updates its looks in a mode.
  std::function<bool(Point)> hover_pointer_moved;
  std::function<bool(uint8_t mode)> hover_update;
  std::function<bool(std::string_view key_path)> hover_key_found;
  std::function<void()> popup_menu_paint;  // over everything painted so far
};

}  // namespace zarn
