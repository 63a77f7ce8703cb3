/*
 * Finds the pointer inside an X11 window and feeds it to the runtime as a cursor move when no
 * position is known.
 */
#include "zarn/src/window/pointer_refresh.h"

#include "zarn/src/platform/x11_monitors.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

std::optional<std::array<float, 2>> x11_pointer_position(const NativeWindow& w) {
  if (!w.window || !x11_window_id(w)) return std::nullopt;
  const std::optional<ScreenPixel> root = x11_pointer_root_position(w);
  const std::optional<std::array<int32_t, 2>> corner = native_window_position(w);
  if (!root || !corner) return std::nullopt;
  // Root (500, 300) less corner (480, 310) gives (20, -10), which lies above the window and yields
  // none.
  const float x = float((*root)[0] - (*corner)[0]), y = float((*root)[1] - (*corner)[1]);
  const PhysicalSize inner = native_window_inner_size(w);
  if (x < 0 || y < 0 || x >= float(inner.width) || y >= float(inner.height)) return std::nullopt;
  return std::array<float, 2>{x, y};
}

bool pointer_position_refresh(Runtime& rt, WindowInputHost& host, ClipboardPort& port,
                              const std::function<std::optional<std::array<float, 2>>()>& query) {
  // A known position is never overwritten, and the query isn't even made.
  if (rt.input.pointer.pointer_position || !query) return false;
  const std::optional<std::array<float, 2>> at = query();
  if (!at) return false;
  (void)window_event_route(rt, host, WindowEvent{window_event::CursorMoved{(*at)[0], (*at)[1]}}, port);
  return true;
}

}  // namespace zarn
