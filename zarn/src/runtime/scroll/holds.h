#pragma once
// Holds: keyed records that keep steering a viewport across frames until the layout under it has
// settled. An anchor hold keeps one element at a fixed distance below its viewport's top while
// rows grow and elements fly; a reveal hold remembers that an element was revealed, so that the
// viewport can be pinned to its end again at the next commit and the reveal retargeted. Every
// producer goes through one request type; each viewport has at most one hold of each kind.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zarn/src/el/scroll_props.h"
#include "zarn/src/runtime/scroll/motion_axis.h"
#include "zarn/src/runtime/scroll/scroll_state.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

// The row of a virtual list an anchor lies in, to find it while the row is not realised.
struct VirtualRowRef {
  std::string list_key;  // key path of the virtual-list element
  std::string row_key;   // the row's key in that list
};

struct ScrollAnchor {
  std::string target_key;    // key path of the element kept in place
  std::string viewport_key;  // key path of its vertical viewport: the hold's identity
  std::optional<VirtualRowRef> virtual_row;
  float row_offset = 0;  // px from the row's top to the anchor's top (0 without a row)
  std::optional<std::string> pinned_key;  // a sticky ancestor frozen while the hold lasts
  float pinned_position = 0;  // its (top - viewport top) / max(viewport scale, 0.0001) when taken
  float distance = 0;         // px, anchor top - viewport top; what anchoring restores
};

struct RevealHold {
  std::string target_key;            // key (or key path) that named the revealed element
  std::string viewport_key;          // key path of the scrolled viewport: the hold's identity
  std::optional<std::string> scope;  // a segment the target's parent path must contain
  bool center = false;
  bool stick = false;  // pin the viewport to its end again at the start of every commit
};

struct ScrollHolds {
  std::vector<ScrollAnchor> anchors;  // insertion order
  std::vector<RevealHold> reveals;
};

namespace scroll_request {
struct Anchor {  // scroll anchoring; also cancels a reveal of the viewport
  ScrollAnchor anchor;
};
struct AnchorOnCommit {  // commit apply
  ScrollAnchor anchor;
};
struct KeepReveal {
  RevealHold reveal;
};
struct Reveal {  // once per reveal pass
  std::optional<std::string> scope;
  std::string target_key;
  std::string viewport_key;
  double old_offset = 0;
  double new_offset = 0;
  bool first_pass = false;
  bool center = false;
  bool stick = false;
};
struct RetargetReveal {
  std::string viewport_key;
  std::string target_key;
};
struct ClearReveals {};
}  // namespace scroll_request

using ScrollRequest = std::variant<scroll_request::Anchor, scroll_request::AnchorOnCommit,
                                   scroll_request::KeepReveal, scroll_request::Reveal,
                                   scroll_request::RetargetReveal, scroll_request::ClearReveals>;

namespace merge_outcome {
struct Nothing {};
// The request was recorded; the caller sets the offset when one is given.
struct SetOffset {
  std::optional<double> offset;
};
}  // namespace merge_outcome

using MergeOutcome = std::variant<merge_outcome::Nothing, merge_outcome::SetOffset>;

// Adds the hold of an `Anchor`, `AnchorOnCommit` or `KeepReveal`, replacing the viewport's hold of
// that kind (an `Anchor` also drops the viewport's reveal). Other kinds do nothing here.
void scroll_request_upsert(ScrollHolds& holds, ScrollRequest request);

MergeOutcome scroll_request_merge(ScrollHolds& holds, ScrollRequest request);

// The element's sticky setting: an anchor that froze it as its pinned ancestor overrides the
// element's own.
std::optional<StickySetting> scroll_config_of(const ScrollHolds& holds, const ScrollTables& t,
                                              uint32_t element);

// Whether to keep an anchor: a viewport stuck to its end drops an anchor pushed more than 0.5 px
// below its recorded distance; a target without a viewport above it is dropped; a target that
// names no element (an unrealised row) is kept.
bool anchor_hold_valid(const ScrollTables& t, const ScrollStates& states,
                       const ScrollAnchor& anchor);

// Whether anything keyed at or under `key` still moves: a live frame or travel track, an unsettled
// row height, a viewport displacement.
bool key_subtree_moving(const ScrollTables& t, const ScrollStates& states, const RowHeights& rows,
                        std::string_view key);

// Whether to keep a reveal hold: while its viewport animates, or while something under it moves
// and the target (or the link it names) still lies in that viewport.
bool reveal_hold_valid(const ScrollTables& t, const ScrollStates& states, const RowHeights& rows,
                       const RevealHold& reveal);

// The frame update's two prunings: before each paint, the anchors that are no longer valid; after
// its passes, the anchors whose viewport has settled and the reveals that are no longer valid.
void scroll_holds_drop_invalid_anchors(ScrollHolds& holds, const ScrollTables& t,
                                       const ScrollStates& states);
void scroll_holds_drop_settled(ScrollHolds& holds, const ScrollTables& t,
                               const ScrollStates& states, const RowHeights& rows);

}  // namespace zarn
