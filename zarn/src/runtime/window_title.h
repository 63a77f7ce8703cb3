#pragma once
// The window's title as its runtime keeps it, so that the host changes the real window's title
// only when the text has really changed: none known yet, the one the window shows, or a changed
// one still to apply; a take before drawing says whether to apply it now.
#include <cstdint>
#include <string>
#include <variant>

namespace zarn {

inline constexpr uint8_t kTitleNone = 0;
inline constexpr uint8_t kTitleCurrent = 1;
inline constexpr uint8_t kTitleChanged = 2;

struct WindowTitleState {
  uint8_t state = kTitleNone;
  std::string text;
  bool apply = false;  // set by a take that found a changed title
  bool operator==(const WindowTitleState&) const = default;
};

namespace title_op {
struct Initial {
  std::string text;
};
struct Set {
  std::string text;
};
struct Take {};
}  // namespace title_op
using TitleOp = std::variant<title_op::Initial, title_op::Set, title_op::Take>;

// The state after the operation; texts compare byte for byte.
WindowTitleState request_merge_text(WindowTitleState current, TitleOp op);

// The application's title, once, when the runtime is set up.
void window_title_init(WindowTitleState& state, std::string title);

}  // namespace zarn
