/*
 * ORs intent bits into an element's props; zero returns before mut() touches them.
 */
#include "zarn/src/el/motion_intent.h"

namespace zarn {

El el_motion_intent(El e, uint16_t intent) {
  if (intent == 0) return e;
  e.props.mut().motion_intent |= intent;
  return e;
}

}  // namespace zarn
