/*
 * Moves the spec into one immutable object, which copies of the element's handlers then share.
 */
#include "zarn/src/el/drop_target.h"

#include <memory>
#include <utility>

namespace zarn {

El el_drop_target(El e, DropTargetSpec spec) {
  e.handlers.mut().drop_target = std::make_shared<const DropTargetSpec>(std::move(spec));
  return e;
}

}  // namespace zarn
