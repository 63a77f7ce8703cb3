#pragma once
// A drag out of the window that the pointer started: the dragged element's picture is cut out
// of the last frame rendered again on the GPU, and the drag goes to the desktop (X11's XDND),
// following the pointer until the button is let go or Escape cancels it; how it ended comes
// back to the element. Where the desktop takes no drags (Wayland) it ends at once, cancelled.
// Included at the end of windowed_host.h, which declares them.
#include <optional>
#include <string>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/src/platform/x11_monitors.h"
#include "zarn/src/platform/xdnd_notes.h"
#include "zarn/src/window/drag_image.h"
#include "zarn/src/window/x11_drag_source.h"

namespace zarn {

template <class State>
void host_drag_out_end(WindowedHost<State>& h, std::string key, DropOutcome outcome) {
  h.rt->host_drag_ends->notices.push_back(HostDragEnd{std::move(key), 0, uint8_t(outcome)});
  h.needs_draw = true;
  host_request_redraw(h);
}

template <class State>
void host_drag_out_begin(WindowedHost<State>& h) {
  std::optional<DragOutRecord> record = std::exchange(h.rt->input.pointer.drag_out, std::nullopt);
  if (!record) return;
  if (h.drag_source) {
    // One drag at a time: the new one ends before it starts.
    host_drag_out_end(h, std::move(record->key), DropOutcome::Cancelled);
    return;
  }
  if (!h.window || !x11_window_id(*h.window)) {
    host_drag_out_end(h, std::move(record->key), DropOutcome::Cancelled);
    return;
  }
  h.drag_image.reset();
  if (h.draw.gpu && h.draw.gpu->renderer) {
    WindowGpu& g = *h.draw.gpu;
    const std::array<float, 4> rect{record->visible_origin.x, record->visible_origin.y, record->visible_size.x,
                                    record->visible_size.y};
    h.drag_image = drag_image_render(g.ctx, *g.renderer, surface_view_format(g.surface.choice),
                                     g.surface.choice.config.width, g.surface.choice.config.height,
                                     h.rt->request.scale, rect, frame_clear_color(*h.rt));
    // The drag goes on without its picture.
    if (!h.drag_image) log("the dragged element's picture could not be read back; it is dragged without one");
  }
  const std::optional<ScreenPixel> at = x11_pointer_root_position(*h.window);
  xdnd_follow_pointer(true);
  h.drag_key = std::move(record->key);
  h.drag_source = X11DragSource::start(std::move(record->data.items), std::move(record->data.label),
                                       [proxy = h.proxy, app = h.app] {
                                         (void)proxy.send(WakeEvent{WakeKind::RuntimeWake, app, false, 0});
                                       });
  if (at) h.drag_source->moved((*at)[0], (*at)[1], 0);
}

// Escape, the window going away: the drag ends cancelled.
template <class State>
void host_drag_out_cancel(WindowedHost<State>& h) {
  if (!h.drag_source) return;
  h.drag_source.reset();
  xdnd_follow_pointer(false);
  h.drag_image.reset();
  host_drag_out_end(h, std::exchange(h.drag_key, {}), DropOutcome::Cancelled);
}

template <class State>
void host_drag_out_poll(WindowedHost<State>& h) {
  if (!h.drag_source) return;
  const std::optional<DropOutcome> outcome = h.drag_source->poll();
  if (!outcome) return;
  h.drag_source.reset();
  xdnd_follow_pointer(false);
  h.drag_image.reset();
  host_drag_out_end(h, std::exchange(h.drag_key, {}), *outcome);
}

}  // namespace zarn
