#include "zarn/src/tooling/window_status.h"

#include "zarn/src/tooling/tool_runtime.h"

namespace zarn {

WindowStatus tool_window_status(const ToolRuntime& t) {
  WindowStatus s;
  const bool hidden = t.lifecycle == WindowLifecycle::Hidden;
  if (hidden) s.hidden = t.hidden_generation;
  // A hidden window is out of sight: a reopen must be able to bring it back.
  const bool gone = hidden || t.lifecycle == WindowLifecycle::Closed;
  s.counts_as_visible = gone || t.reopen_excluded ? 0 : 1;
  s.shown = t.lifecycle == WindowLifecycle::Shown ? 1 : 0;
  s.never_key = t.click_through ? 1 : 0;
  return s;
}

bool window_status_visible(const WindowStatus& s) { return s.shown != 0 && s.counts_as_visible != 0; }

}  // namespace zarn
