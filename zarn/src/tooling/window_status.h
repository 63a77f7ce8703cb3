#pragma once
// A tool run's window as the desktop sees it: hidden (with the count it hid at), whether it
// counts among the application's visible windows, shown, and whether it never takes the keys.
#include <cstdint>
#include <optional>

namespace zarn {

struct ToolRuntime;

struct WindowStatus {
  std::optional<uint64_t> hidden;  // the hide count of a hidden window
  // Neither closed nor hidden, and not a window a reopen leaves alone (an overlay, a badge).
  uint8_t counts_as_visible = 0;
  uint8_t shown = 0;
  uint8_t reserved = 0;
  uint8_t never_key = 0;  // click-through: no keys, no pointer
  bool operator==(const WindowStatus&) const = default;
};

WindowStatus tool_window_status(const ToolRuntime& t);

// What a reopen request is told: some window is shown and counts as visible.
bool window_status_visible(const WindowStatus& s);

}  // namespace zarn
