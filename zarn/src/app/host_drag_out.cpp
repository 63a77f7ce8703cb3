#include "zarn/src/app/host_drag_out.h"

#include <memory>
#include <string>
#include <utility>

#include "zarn/src/app_queue/update_queue.h"
#include "zarn/src/image/png_decode.h"
#include "zarn/src/platform/x11_drag_source.h"
#include "zarn/src/runtime/interaction/host_drags.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn {

bool host_platform_drag(WindowedHost& h, const DragOutRecord& record, const std::optional<DragImage>& image) {
  if (h.wayland || !h.window) return false;
  X11DragOffer offer;
  for (const std::string& item : record.data.items) offer.text += (offer.text.empty() ? "" : "\n") + item;
  if (offer.text.empty() && record.data.label) offer.text = *record.data.label;
  if (image) {
    const std::string& png = image->png;
    Result<StillPicture> decoded = png_decode(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
    if (decoded) offer.picture = std::move(decoded->picture);
  }
  // The end comes on the drag's thread: it reaches the runtime as an update of the window's
  // queue, and the turn that applies it hands the element its drag end.
  std::weak_ptr<UpdateQueue> queue = h.spec.queue;
  std::weak_ptr<HostDragEnds> ends = h.rt->host_drag_ends;
  return x11_drag_start(*h.window, std::move(offer), [queue, ends, key = record.key](X11DragEnd end) {
    std::shared_ptr<UpdateQueue> q = queue.lock();
    if (!q) return;
    const DropOutcome outcome = end == X11DragEnd::Copied ? DropOutcome::Copied : DropOutcome::Cancelled;
    app_update_post(*q, [ends, key, outcome](void*) {
      std::shared_ptr<HostDragEnds> e = ends.lock();
      if (!e) return false;
      e->notices.push_back(HostDragEnd{key, 0, uint8_t(outcome)});
      return true;
    });
  });
}

}  // namespace zarn
