#pragma once
// A drag out of the window that the pointer started: the dragged element's picture is rendered
// again on the GPU from the window's last frame, and the drag goes to the platform, which on
// this desktop takes none: it ends at once, cancelled, and the element hears so.
// Included at the end of windowed_host.h, which declares them.
#include <optional>
#include <string>
#include <utility>

#include "zarn-base/src/log.h"
#include "zarn/src/app/windowed_host.h"
#include "zarn/src/window/drag_image.h"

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
  std::optional<DragImage> image;
  if (h.draw.gpu && h.draw.gpu->renderer) {
    WindowGpu& g = *h.draw.gpu;
    const std::array<float, 4> rect{record->visible_origin.x, record->visible_origin.y, record->visible_size.x,
                                    record->visible_size.y};
    image = drag_image_render(g.ctx, *g.renderer, surface_view_format(g.surface.choice), g.surface.choice.config.width,
                              g.surface.choice.config.height, h.rt->request.scale, rect, frame_clear_color(*h.rt));
    // The drag goes on without its picture.
    if (!image) log("the dragged element's picture could not be read back; it is dragged without one");
  }
  // The platform's drag: none here, so it ends cancelled and lets go of the image and request.
  host_drag_out_end(h, std::move(record->key), DropOutcome::Cancelled);
}

}  // namespace zarn
