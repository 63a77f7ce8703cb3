/*
 * Both builders write separate fields of the same focus record, so their order on one element does
 * not matter.
 */
#include "zarn/src/el/focus_group.h"

namespace zarn {

El el_focus_group_prefers(El e) {
  FocusRecord& f = e.props.mut().focus.mut();
  f.focus_group = 1;
  f.redirect_mode = 1;
  return e;
}

El el_preferred_item(El e, bool preferred) {
  e.props.mut().focus.mut().preferred_item = preferred ? 1 : 0;
  return e;
}

}  // namespace zarn
