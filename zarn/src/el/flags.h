#pragma once
// The element's flag bits and tail flags, with the element-record byte each one feeds. One
// table for the whole framework: flatten writes the record bytes from these bits and commit
// apply, paint, focus and the frame update read them under the same names.
#include <cstdint>

namespace zarn {

// El::flags (u16).
enum ElFlag : uint16_t {
  // Something below needs the measure pass; ORed up by the child builders, never cleared.
  kElNeedsMeasure = 1u << 0,
  // Record `motion_off`: the element changes without animation.
  kElMotionOff = 1u << 1,
  // The inherited tri-state byte passes on to the children.
  kElPassTriState = 1u << 2,
  // Record `inherited_entering`, for this element and its descendants (props
  // `bit3_inherit_stop` ends it).
  kElInheritEntering = 1u << 3,
  // Record `fresh_subtree`: the element appears together with its parent.
  kElFreshSubtree = 1u << 4,
  // Record `quick_spring`: a shortened spring for this element's transitions.
  kElQuickSpring = 1u << 5,
  // Record `live_growth`: the row's height follows live content.
  kElLiveGrowth = 1u << 6,
  // Record `second_row`.
  kElSecondRow = 1u << 7,
  // Record `selection_scope`: selection container.
  kElSelectionContainer = 1u << 8,
  // Record `hidden`: the element and its descendants count as not shown.
  kElHidden = 1u << 9,
  // Has a memo node and was extended after memoisation, so it is no memo root.
  kElExtendedMemo = 1u << 10,
  // Bits 11-12: press mode (record `press_mode` 1, 2, or 0 for 0 and 3).
  kElPressModeShift = 11,
  kElPressModeMask = 3u << 11,
  // Bits 13-14: text direction mode.
  kElDirectionShift = 13,
  kElDirectionMask = 3u << 13,
  // Record `keep_own_placement`: no mirroring under a right-to-left parent.
  kElKeepOwnPlacement = 1u << 15,
};

enum class DirectionMode : uint8_t { Inherit = 0, Ltr = 1, Rtl = 2, Auto = 3 };

inline uint8_t el_press_mode(uint16_t flags) {
  uint8_t v = (flags & kElPressModeMask) >> kElPressModeShift;
  return v == 3 ? 0 : v;
}
inline DirectionMode el_direction_mode(uint16_t flags) {
  return static_cast<DirectionMode>((flags & kElDirectionMask) >> kElDirectionShift);
}

// El::tail_flags (u8), copied whole into the record's `tail_flags`.
enum ElTailFlag : uint8_t {
  kTailTopLayer = 1u << 0,           // paint: drawn in the top layer
  kTailContinuousCorners = 1u << 1,  // paint: continuous (squircle) corners
  kTailTrackChildOpacity = 1u << 2,  // paint: children's fractional opacity is tracked
  kTailHoverEffect = 1u << 3,        // paint and focus movement: hover effect
  kTailCacheLayer = 1u << 4,         // paint: cached-layer root, snapping instant
  kTailDetached = 1u << 5,           // frame update: paints apart from ancestors' layers
  kTailNotUpright = 1u << 6,         // paint: not upright for pixel snapping
  kTailTrailing = 1u << 7,           // commit apply: copied into the scene node
};

}  // namespace zarn
