/*
 * Keeps one title and its state through three operations, where only a take that finds a changed
 * title asks for applying it.
 */
#include "zarn/src/runtime/window_title.h"

#include <utility>

namespace zarn {

WindowTitleState request_merge_text(WindowTitleState s, TitleOp op) {
  s.apply = false;
  if (auto* initial = std::get_if<title_op::Initial>(&op)) {
    // A title set before the initial one wins.
    if (s.state == kTitleNone) s = WindowTitleState{kTitleCurrent, std::move(initial->text), false};
  } else if (auto* set = std::get_if<title_op::Set>(&op)) {
    // Repeating the kept text, shown or still pending, leaves the state alone.
    if (s.state == kTitleNone || s.text != set->text) s = WindowTitleState{kTitleChanged, std::move(set->text), false};
  } else if (s.state == kTitleChanged) {
    s.state = kTitleCurrent;
    s.apply = true;
  }
  return s;
}

void window_title_init(WindowTitleState& state, std::string title) {
  state = request_merge_text(std::move(state), title_op::Initial{std::move(title)});
}

}  // namespace zarn
