#pragma once
// The windows of a virtual desktop run: their stacking order, the key window, the desktop's
// focus, the window that holds the pointer, and the passes in which windows act on what they
// asked of each other until the desktop settles.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "zarn/src/tooling/virtual_desktop/displays.h"

namespace zarn {

struct ToolRuntime;

// Passes of one settlement; requests made after the last wait for the next frame.
inline constexpr int kSettlePasses = 8;

enum class PointerHold : uint8_t { None, Over, Pressed };

struct DesktopWindows {
  std::vector<std::unique_ptr<ToolRuntime>> windows;  // creation order
  PointerHold pointer = PointerHold::None;
  size_t pointer_window = 0;
  std::vector<size_t> order;  // bottom first
  std::optional<size_t> key;
  bool focused = true;
  std::optional<size_t> drag_window;  // under a file drag
  float ox = 0, oy = 0;               // the desktop point at the output's top-left corner
  float scale = 2;
};

// Whether the window is shown, never the key window, stacked above others.
bool tool_is_shown(const ToolRuntime& t);
bool tool_never_key(const ToolRuntime& t);
bool tool_keep_above(const ToolRuntime& t);

// Creation order, windows that keep above others last.
void stack_initial(DesktopWindows& w);
// To the top of its group: a normal window never rises above one that keeps above.
void raise_window(DesktopWindows& w, size_t index);
// Keeps a shown key window, else the topmost eligible one, telling focus moves.
void apply_key_rule(DesktopWindows& w);
// The window becomes the focused key window; the old one is told it lost focus.
void make_key(DesktopWindows& w, size_t index);
// Tells the window its focus, the way the window layer does.
void tool_set_focused(ToolRuntime& t, bool focused);

void settle_window_requests(DesktopWindows& w, const DesktopLayout& layout, double t);

}  // namespace zarn
