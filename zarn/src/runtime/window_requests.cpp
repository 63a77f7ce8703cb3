/*
 * Folds the window's part of a turn's effects into requests that outlast the turn, emptying each
 * effect as it takes it.
 */
#include "zarn/src/runtime/window_requests.h"

#include <utility>

namespace zarn {

void window_requests_keep(WindowSideRequests& r, TurnEffects& effects) {
  if (effects.window_title) {
    r.title = request_merge_text(std::move(r.title), title_op::Set{std::move(*effects.window_title)});
    effects.window_title.reset();
  }
  if (effects.announcement) {
    r.announcement.text = std::move(effects.announcement->text);
    r.announcement.kind = effects.announcement->kind;
    ++r.announcement.count;
    effects.announcement.reset();
  }
  // The exchange stands left of `||` so that the effect is cleared even when a toggle is already
  // pending; two toggles kept before the host acts count as one.
  r.toggle_maximize = std::exchange(effects.toggle_maximize, false) || r.toggle_maximize;
  r.toggle_fullscreen = std::exchange(effects.toggle_fullscreen, false) || r.toggle_fullscreen;
  if (std::exchange(effects.minimize_request, false)) minimize_post(r);
  r.close_or_quit = merge_window_request(r.close_or_quit, std::exchange(effects.window_request, kWindowRequestNone));
  if (effects.window_geometry) {
    const WindowGeometryRequest& g = *effects.window_geometry;
    // Without `sized` an earlier size request stays as it was.
    if (g.sized) r.size = RuntimeSizeRequest{std::array<float, 2>{g.width, g.height}, false, g.animate ? g.spring : std::nullopt};
    effects.window_geometry.reset();
  }
}

void minimize_post(WindowSideRequests& r) {
  // The two tests can't both hold in one call: 0 stops at 1, and 1 or 3 stays put.
  if (r.minimize == 0) r.minimize = 1;
  if (r.minimize == 2) r.minimize = 3;
}

bool minimize_consume(WindowSideRequests& r) {
  if (r.minimize == 1) {
    r.minimize = 0;
    return true;
  }
  if (r.minimize == 3) {
    r.minimize = 2;
    return true;
  }
  return false;
}

}  // namespace zarn
