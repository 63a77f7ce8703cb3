#pragma once
// Builders of lists and motion an application writes one per line: a virtual stack that realises
// only the rows near its viewport, rows that animate their heights and order, loops, matched ids
// and delayed hover looks. Each takes the element by value and returns it.
#include <cstdint>
#include <functional>
#include <string>

#include "zarn/src/el/el.h"
#include "zarn/src/el/props.h"
#include "zarn/src/el/scroll_props.h"
#include "zarn-motion/src/looping.h"

namespace zarn {

// The element becomes a virtual stack: of its rows, only those near the viewport around it are
// built. `estimate` is the height of a row not yet measured; `growth` is how rows grow in.
El el_virtualize(El e, float estimate, GrowthSpec growth);
// The rows a virtual stack builds itself, by index: `count` rows with stable unique keys.
El el_virtual_rows(El e, uint64_t count, std::function<std::string(uint64_t)> key,
                   std::function<El(uint64_t)> build);
// The version of the rows a virtual stack holds: an unchanged version lets the build skip
// comparing every row key.
El el_rows_version(El e, uint64_t version);
// The stack's rows animate their heights and order: a row that grows or shrinks slides its
// neighbours with it, a moved row glides to its place.
El el_virtual_stack(El e, MotionConfig motion = {});
// On a virtual stack of child rows: the list follows which child is marked and brings a row
// newly marked into view, as a list box keeps its current row shown.
El el_tracks_marked_row(El e);
// The child is the marked row of a list that tracks it.
El el_marked_row(El e, bool marked = true);
// How a row of an animated stack grows toward its new height.
El el_growth(El e, GrowthSpec growth);
// A looping animation the element carries while it is shown.
El el_loop(El e, motion::LoopSpec spec);
// Elements of one id travel between their places when one leaves and another appears.
El el_matched_id(El e, uint64_t id);
El el_matched_id_timed(El e, uint64_t id, float duration, float bounce);
// The hover look comes on after the pointer rested `in` seconds and goes off `out` seconds
// after it left; a quick pass lights nothing.
El el_hover_delay(El e, float in, float out);

}  // namespace zarn
