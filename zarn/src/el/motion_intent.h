#pragma once
// What visible changes an element expects of itself, for the motion gate: a change the element
// declares is not reported as a defect of it or of anything inside it.
#include <cstdint>

#include "zarn/src/el/el.h"

namespace zarn {

enum MotionIntent : uint16_t {
  kIntentOvershoot = 0x01,    // passes its rest and settles back
  kIntentReversal = 0x02,     // sets off the wrong way first
  kIntentWobble = 0x04,       // goes back and forth (also sets off the wrong way)
  kIntentSpeedChange = 0x08,  // changes speed abruptly, or stops and starts
  kIntentLeap = 0x10,         // leaps from rest, or changes a painted value twice
  kIntentCut = 0x20,          // appears, vanishes, fades or swaps its text at once
  kIntentBlink = 0x40,        // shows something for a moment only
};

// Adds the bits to what the element already declares.
El el_motion_intent(El e, uint16_t intent);

}  // namespace zarn
