#pragma once
// Trackpad gestures: pinch (magnify), rotation and double-tap (smart magnify), and a wheel turned
// with Control standing in for a pinch. Each event is queued as a `Gesture` for the elements under
// the pointer that declare the kind's handler, innermost first; the dispatch offers it to them in
// turn. Gestures keep no state: every event searches its targets anew. UI thread.
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/interaction.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

// The element a pointer at `p` acts on: the topmost hit region's element, or a scroll viewport
// under the point inside it (the deeper of the two).
std::optional<uint32_t> pointer_target_under(const InputTables& t, Point p);

// Phases: 0 began, 1 changed, 2 ended (a cancelled gesture ends).
void gesture_magnify(const InputView& iv, float delta, Point p, uint8_t phase);
void gesture_rotate(const InputView& iv, float delta, Point p, uint8_t phase);
void gesture_smart_magnify(const InputView& iv, Point p);

// A Control+wheel of `dy` px as a pinch; answers whether it was queued (the wheel is then used).
bool wheel_magnify(const InputView& iv, Point p, float dy);

}  // namespace zarn
