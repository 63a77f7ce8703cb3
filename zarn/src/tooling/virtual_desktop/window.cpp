/*
 * Keeps a tool window's origin in step between the ToolRuntime and its Runtime, and turns
 * requested pixel positions and sizes into desktop points. First placement and later placements
 * both finish in tool_move_origin, after any resize, so the layout read there already sees the new
 * size.
 */
#include "zarn/src/tooling/virtual_desktop/window.h"

#include <cmath>
#include <cstdio>

#include "zarn/src/runtime/layout_read/layout_read.h"
#include "zarn/src/runtime/layout_read/read_back.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/tooling/tool_runtime.h"
#include "zarn/src/tooling/reports.h"
#include "zarn/src/window/events.h"

namespace zarn {

std::array<float, 4> tool_desktop_frame(const ToolRuntime& t) {
  const std::array<float, 2> size = runtime_window_size(*t.runtime);
  return {t.display_position.x, t.display_position.y, size[0], size[1]};
}

void tool_move_origin(ToolRuntime& t, float x, float y) {
  Runtime& rt = *t.runtime;
  const std::array<float, 2> at{x, y};
  // Both stored origins must match before the move is skipped; if only one does, both are written
  // again and the layout is read back.
  if (rt.window_position == at && x == t.display_position.x && y == t.display_position.y) return;
  t.display_position = {x, y};
  rt.window_position = at;
  // Where the window sits changes what views read of the window's rectangle, and what the
  // elements watching their place on the screen are told.
  rt.relayout_needed = true;
  rt.reads_suspended = 0;
  layout_read_back(runtime_layout_read_back_view(rt, true));
}

void tool_place_window(ToolRuntime& t, const DesktopLayout& layout) {
  std::optional<std::array<int32_t, 2>> asked;
  if (t.position) asked = std::array<int32_t, 2>{t.position->x, t.position->y};
  const VirtualDisplay& d = display_at_point(layout, asked);
  Runtime& rt = *t.runtime;
  std::array<float, 2> size = runtime_window_size(rt);
  // A physical size is divided by the scale of the chosen display: 1600 pixels at scale 2 give 800
  // points. Without one, the runtime's current size is used for centring.
  if (t.physical_size) {
    size = {float(double(t.physical_size->width) / d.scale), float(double(t.physical_size->height) / d.scale)};
    viewport_from_user_resize(rt, size[0], size[1], rt.base_scale);
  }
  if (asked) {
    // The offset into the display is scaled, not its origin: with d.x 1000, scale 2 and 2100
    // asked, (2100 - 2000) / 2 gives 50, so x is 1050.
    tool_move_origin(t, float(d.x + (double((*asked)[0]) - d.x * d.scale) / d.scale),
                     float(d.y + (double((*asked)[1]) - d.y * d.scale) / d.scale));
    return;
  }
  const VirtualDisplay& p = primary_display(layout);
  // The display's origin stays as it is; only the offset into it is rounded.
  tool_move_origin(t, float(p.x + tool_center_on_display(0, float(p.width), size[0])),
                   float(p.y + tool_center_on_display(0, float(p.height), size[1])));
}

nlohmann::json placed_record(const ToolRuntime& t, const PlacementResult& r, double time) {
  // An infinite time is passed on as NaN too.
  nlohmann::json o = placement_record(std::isfinite(time) ? time : NAN, r.display,
                                      motion::Rect{r.frame[0], r.frame[1], r.frame[2], r.frame[3]});
  o["window"] = t.window_key;
  return o;
}

void place_window(ToolRuntime& t, const DesktopLayout& layout, const Placement& placement, double time) {
  const std::array<float, 4> now = tool_desktop_frame(t);
  const PlacementResult r = place_on_displays(layout, placement, now[2], now[3]);
  nlohmann::json record = placed_record(t, r, time);
  std::printf("%s\n", placement_line(record).c_str());
  // Flushed at once, since piped output is otherwise held in a buffer.
  std::fflush(stdout);
  t.placed = std::move(record);
  // With the request cleared, a later tool_place_window centres the window instead of returning it
  // to the old position.
  t.position.reset();
  Runtime& rt = *t.runtime;
  // The window keeps its device scale on a display of another scale.
  if (r.frame[2] != now[2] || r.frame[3] != now[3]) viewport_from_user_resize(rt, r.frame[2], r.frame[3], rt.base_scale);
  tool_move_origin(t, r.frame[0], r.frame[1]);
}

}  // namespace zarn
