/*
 * Writes a drag source into the element's handlers; an empty start or end handler leaves an
 * earlier one in place.
 */
#include "zarn/src/el/drag_out.h"

#include <utility>

namespace zarn {

El el_drag_out(El e, DragOutSourceFn source, Handler on_start, Handler on_end) {
  ElHandlers& h = e.handlers.mut();
  h.drag_out_source = Rc<DragOutSourceFn>::make(std::move(source));
  if (on_start) h.on_drag_start = std::move(on_start);
  if (on_end) h.on_drag_end = std::move(on_end);
  return e;
}

}  // namespace zarn
