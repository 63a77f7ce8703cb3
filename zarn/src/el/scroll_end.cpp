/*
 * Puts the viewport in scroll mode 1 and records whether it starts at its end.
 */
#include "zarn/src/el/scroll_end.h"

namespace zarn {

El el_stick_to_end(El e, bool follow_from_start) {
  ElProps& p = e.props.mut();
  p.scroll_mode = 1;
  p.stick_to_end = follow_from_start ? 1 : 0;
  return e;
}

}  // namespace zarn
