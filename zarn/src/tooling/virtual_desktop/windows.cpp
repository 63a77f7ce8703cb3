/*
 * Keeps a desktop's stacking order and key window in step with what its windows ask for. `order`
 * and `key` hold indices into `windows`, so every index in them must stay valid. A settling pass
 * pumps the windows in creation order, raises or keys those that asked for activation, then
 * repairs the key window. Passes repeat while requests are pending, up to kSettlePasses.
 */
#include "zarn/src/tooling/virtual_desktop/windows.h"

#include <algorithm>

#include "zarn-base/src/log.h"
#include "zarn-base/src/number_text.h"
#include "zarn/src/tooling/tool_runtime.h"

namespace zarn {
namespace {

bool eligible(const ToolRuntime& t) { return tool_is_shown(t) && !tool_never_key(t); }

void sort_by_keep_above(DesktopWindows& w) {
  // Stability keeps the order inside each group: if only window 0 keeps above, [0, 1, 2] becomes
  // [1, 2, 0].
  std::stable_sort(w.order.begin(), w.order.end(), [&](size_t a, size_t b) {
    return !tool_keep_above(*w.windows[a]) && tool_keep_above(*w.windows[b]);
  });
}

bool any_pending(const DesktopWindows& w) {
  return std::any_of(w.windows.begin(), w.windows.end(), [](const auto& t) { return tool_has_pending_requests(*t); });
}

}  // namespace

bool tool_is_shown(const ToolRuntime& t) { return t.lifecycle == WindowLifecycle::Shown; }
bool tool_never_key(const ToolRuntime& t) { return t.click_through; }
bool tool_keep_above(const ToolRuntime& t) { return t.always_on_top; }

void tool_set_focused(ToolRuntime& t, bool focused) { tool_focus_change(t, focused); }

void stack_initial(DesktopWindows& w) {
  w.order.clear();
  for (size_t i = 0; i < w.windows.size(); ++i) w.order.push_back(i);
  sort_by_keep_above(w);
}

void raise_window(DesktopWindows& w, size_t index) {
  w.order.erase(std::remove(w.order.begin(), w.order.end(), index), w.order.end());
  w.order.push_back(index);
  if (w.order.size() >= 2) sort_by_keep_above(w);
}

void apply_key_rule(DesktopWindows& w) {
  // An eligible key window stays key even when another one is stacked higher.
  if (w.key && eligible(*w.windows[*w.key])) return;
  std::optional<size_t> found;
  for (auto it = w.order.rbegin(); it != w.order.rend() && !found; ++it)
    if (eligible(*w.windows[*it])) found = *it;
  if (found) {
    // Without desktop focus the key window still changes, but no window is told.
    if (w.focused) {
      if (w.key) tool_set_focused(*w.windows[*w.key], false);
      tool_set_focused(*w.windows[*found], true);
    }
    w.key = found;
    return;
  }
  if (w.key && w.focused) tool_set_focused(*w.windows[*w.key], false);
  w.key.reset();
}

void make_key(DesktopWindows& w, size_t index) {
  // A window that is already key must still be told when the desktop itself had no focus.
  const bool already = w.key == index && w.focused;
  if (w.key && *w.key != index && w.focused) tool_set_focused(*w.windows[*w.key], false);
  if (!already) tool_set_focused(*w.windows[index], true);
  w.key = index;
  w.focused = true;
}

void settle_window_requests(DesktopWindows& w, const DesktopLayout& layout, double t) {
  for (int pass = 1; pass <= kSettlePasses; ++pass) {
    const size_t n = w.windows.size();
    for (size_t i = 0; i < n; ++i) {
      ToolRuntime& rt = *w.windows[i];
      const ToolEvents asked = tool_pump(rt, layout, t);
      // Showing with activation and focusing a shown window ask for both.
      if (asked.activated && tool_is_shown(rt)) raise_window(w, i);
      if (asked.activated && eligible(rt)) make_key(w, i);
    }
    // A window that hid or closed during the pass cannot go on holding the pointer.
    if (w.pointer != PointerHold::None && !tool_is_shown(*w.windows[w.pointer_window])) w.pointer = PointerHold::None;
    apply_key_rule(w);
    // Asked after the key rule, so that requests raised by its focus changes count too.
    if (!any_pending(w)) return;
  }
  log("windows still made requests of each other after " + std::to_string(kSettlePasses) + " passes at t = " +
      fixed_text(t, 3) + "; the rest wait a frame");
}

}  // namespace zarn
