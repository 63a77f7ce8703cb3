#pragma once
// Caret placement and the logical steps of caret motion: words (pills count as one), line edges,
// and the horizontal move that collapses a selection to its edge.
#include <cstdint>

#include "zarn/src/edit/edit_state.h"
#include "zarn/src/text/paragraph_set.h"

namespace zarn {

uint64_t edit_next_word_end(const EditState& e, uint64_t p);
uint64_t edit_prev_word_start(const EditState& e, uint64_t p);

// Places the caret (and the anchor unless extending), jumping over a pill the way it travels.
void edit_set_caret_extend(EditState& e, uint64_t p, bool extend);

// A horizontal move: a selection collapses to its edge in the direction of travel instead, the
// edge seen on screen when there is a layout.
void edit_move_caret(EditState& e, uint64_t target, bool upstream, bool extend, bool rightward,
                     const ElementTextLayout* layout = nullptr);

// The start or end of the caret's line.
uint64_t edit_line_edge(const EditState& e, bool to_end);

}  // namespace zarn
