#pragma once
// The flights handlers ask for, taken before the turn commits: a text flight keeps the picture
// of an element's present text (its glyphs where they are visible, the box they fill) so that
// it can move to the element the target path names once the commit has placed it; an element
// flight hands the present text origin to the flight plan. Both need the old layout and the old
// paint, which the commit replaces.
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/runtime/key_index/flight_key.h"

namespace zarn {

struct FrameView;
struct TurnEffects;

// Takes both request lists out of `effects`. Requests whose element is missing, has no usable
// text, or whose text is not visible are dropped.
void flight_requests_apply(const FrameView& view, TurnEffects& effects);

}  // namespace zarn
