#pragma once
// Scroll anchoring: when content above what a viewport shows changes height (rows inserted above,
// a row growing in), the offset follows so that what the user looks at stays where it is. Before
// each commit of a turn every viewport at rest away from its top names the element it keeps in
// place, the first one it shows (handlers may name others), and an anchor hold records where that
// element was painted; the paint after the commit restores the distance. An anchor in a row of a
// virtual list that the commit did not realise is placed from the list's row offsets afterwards,
// committing again until the row is realised. UI thread, inside the window's turn.
#include <string>
#include <vector>

#include "zarn/src/runtime/scroll/scroll_pass_view.h"

namespace zarn {

struct TurnEffects;

// The key path of the automatic anchor of each anchoring viewport that has one, in table order.
std::vector<std::string> anchor_candidates(const ScrollPassView& sv);

// Records the anchor holds for the coming commit; leaves `anchor_keys` empty.
void scroll_keep_anchor(const ScrollPassView& sv, TurnEffects& effects);

inline constexpr int kAnchorPasses = 4;

// Places the anchors whose row of a virtual list is not realised, right after a commit.
void scroll_anchors_apply(const ScrollPassView& sv);

}  // namespace zarn
