#pragma once
// A record's flag bytes, from `tail_flags` on, as one word: the same fields in the same order
// as the record's (element_record.h), so that a writer that sets several builds the word in a
// register and stores the four bytes at once, instead of a load, mask and store a field.
#include <bit>
#include <cstdint>

namespace zarn {

struct RecordFlagBytes {
  uint8_t tail_flags = 0;
  uint8_t not_comparable : 1 = 0;
  uint8_t scale_active : 1 = 0;
  uint8_t group_opacity_returning : 1 = 0;
  uint8_t group_rest : 1 = 0;
  uint8_t fresh_subtree : 1 = 0;
  uint8_t motion_off : 1 = 0;
  uint8_t growth_state : 2 = 0;
  uint8_t placeholder : 1 = 0;
  uint8_t quick_spring : 1 = 0;
  uint8_t inherited_entering : 1 = 0;
  uint8_t live_growth : 1 = 0;
  uint8_t second_row : 1 = 0;
  uint8_t hidden : 1 = 0;
  uint8_t rtl : 1 = 0;
  uint8_t direction_set : 1 = 0;
  uint8_t keep_own_placement : 1 = 0;
  uint8_t selection_scope : 1 = 0;
  uint8_t child_growth : 2 = 0;
  uint8_t press_mode : 2 = 0;
  uint8_t spring_code : 2 = 0;
};

// Every bit is a field's: a word of them has no padding to carry.
static_assert(sizeof(RecordFlagBytes) == 4);

// A field's bits in the word. Masks and shifts, not the bit-fields themselves: the compiler
// splits a local struct of bit-fields into one value a field and joins them again to store it.
struct RecordFlag {
  uint32_t mask;
  int shift;
};

// The field that `set_all` sets to all ones. Set on a default value: the compiler cannot yet
// read the bits of one made by an initializer list.
template <class SetAll>
constexpr RecordFlag flag_field(SetAll set_all) {
  RecordFlagBytes f;
  set_all(f);
  const uint32_t m = std::bit_cast<uint32_t>(f);
  return {m, std::countr_zero(m)};
}

constexpr uint32_t flag_put(uint32_t word, RecordFlag f, uint32_t v) {
  return (word & ~f.mask) | ((v << f.shift) & f.mask);
}
// For a field still 0 in `word`: no clearing first.
constexpr uint32_t flag_add(uint32_t word, RecordFlag f, uint32_t v) {
  return word | ((v << f.shift) & f.mask);
}
constexpr uint32_t flag_get(uint32_t word, RecordFlag f) { return (word & f.mask) >> f.shift; }

inline constexpr RecordFlag kFlagTailFlags =
    flag_field([](RecordFlagBytes& f) { f.tail_flags = 0xFF; });
inline constexpr RecordFlag kFlagFreshSubtree =
    flag_field([](RecordFlagBytes& f) { f.fresh_subtree = 1; });
inline constexpr RecordFlag kFlagMotionOff =
    flag_field([](RecordFlagBytes& f) { f.motion_off = 1; });
inline constexpr RecordFlag kFlagGrowthState =
    flag_field([](RecordFlagBytes& f) { f.growth_state = 3; });
inline constexpr RecordFlag kFlagQuickSpring =
    flag_field([](RecordFlagBytes& f) { f.quick_spring = 1; });
inline constexpr RecordFlag kFlagInheritedEntering =
    flag_field([](RecordFlagBytes& f) { f.inherited_entering = 1; });
inline constexpr RecordFlag kFlagLiveGrowth =
    flag_field([](RecordFlagBytes& f) { f.live_growth = 1; });
inline constexpr RecordFlag kFlagSecondRow =
    flag_field([](RecordFlagBytes& f) { f.second_row = 1; });
inline constexpr RecordFlag kFlagHidden =
    flag_field([](RecordFlagBytes& f) { f.hidden = 1; });
inline constexpr RecordFlag kFlagRtl =
    flag_field([](RecordFlagBytes& f) { f.rtl = 1; });
inline constexpr RecordFlag kFlagDirectionSet =
    flag_field([](RecordFlagBytes& f) { f.direction_set = 1; });
inline constexpr RecordFlag kFlagKeepOwnPlacement =
    flag_field([](RecordFlagBytes& f) { f.keep_own_placement = 1; });
inline constexpr RecordFlag kFlagSelectionScope =
    flag_field([](RecordFlagBytes& f) { f.selection_scope = 1; });
inline constexpr RecordFlag kFlagChildGrowth =
    flag_field([](RecordFlagBytes& f) { f.child_growth = 3; });
inline constexpr RecordFlag kFlagPressMode =
    flag_field([](RecordFlagBytes& f) { f.press_mode = 3; });
inline constexpr RecordFlag kFlagSpringCode =
    flag_field([](RecordFlagBytes& f) { f.spring_code = 3; });

// The flags a child takes from its parent as they are.
inline constexpr uint32_t kPassedDownFlags =
    kFlagInheritedEntering.mask | kFlagHidden.mask | kFlagRtl.mask | kFlagDirectionSet.mask;

}  // namespace zarn
