#pragma once
// A scroll viewport that keeps to its content's end once it rests there, as a log or a chat
// does; it may open at its end or at its top.
#include "zarn/src/el/el.h"

namespace zarn {

// On a viewport made with `el_scroll`: it sticks to its end; `follow_from_start` opens it there.
El el_stick_to_end(El e, bool follow_from_start);

}  // namespace zarn
