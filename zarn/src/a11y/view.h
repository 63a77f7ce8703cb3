#pragma once
// What the accessibility tree reads of a window's runtime, gathered once per update.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "zarn/src/runtime/forward.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/input/tooltip.h"
#include "zarn/src/runtime/scroll/scroll_state.h"
#include "zarn/src/runtime/virtual/list_state.h"

namespace zarn {

struct PopupMenus;

struct A11yView {
  InputTables t;
  const ScrollStates* scroll = nullptr;
  float scale = 1;
  float viewport_w = 0, viewport_h = 0;
  const TooltipVisible* tooltip = nullptr;
  std::optional<std::string> handler_title;  // the window title a handler set
  uint32_t announcements = 0;  // how many were made; the last one below
  std::string announcement;
  bool assertive = false;
  const VirtualLists* lists = nullptr;  // by the list element's key path
  const PopupMenus* popup = nullptr;  // the window's pop-up menus, the open one drawn by the window
};

A11yView a11y_view_of(Runtime& rt);

// A virtual list's element: all its rows, realised or not.
std::optional<uint64_t> a11y_virtual_set_size(const A11yView& v, uint32_t index);
// A row of a virtual list: its index among all the list's rows.
std::optional<uint32_t> a11y_virtual_row_position(const A11yView& v, uint32_t index);

// The element's scroll state when it is a scroll viewport for assistive technologies.
const ScrollState* a11y_scroll_state(const A11yView& v, uint32_t index);
// Where the viewport paints its content: (x, y) offsets, logical px.
std::array<float, 2> a11y_painted_offsets(const ScrollState& s);

}  // namespace zarn
