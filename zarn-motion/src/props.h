#pragma once
// The property catalogue: names, lane counts, value kinds and dirty bits of each PropId.
#include <cstdint>
#include <optional>

#include "zarn-motion/src/ids.h"

namespace zarn::motion {

// Fixes a track's rest thresholds and what reduced motion does to its transitions.
enum class ValueKind : uint8_t {
  Position = 0,
  Factor = 1,
  Rotation = 2,
  Level = 3,
  Length = 4,
  Color = 5,
  PixelGroup = 6,
  Presence = 7,
  Other = 8,
  Trim = 9,
};

// Dirty bits of change records, by the property groups that set them.
inline constexpr uint32_t kDirtyPlace = 1;
inline constexpr uint32_t kDirtySize = 2;
inline constexpr uint32_t kDirtyOpacity = 4;
inline constexpr uint32_t kDirtyRadius = 8;
inline constexpr uint32_t kDirtyEffect = 16;
inline constexpr uint32_t kDirtyMask = 32;
inline constexpr uint32_t kDirtyStyle = 64;

const char* prop_name(PropId prop);
// Inline: the commit notes a change for most elements it re-aims.
inline constexpr uint32_t kSceneDirty[12] = {4, 3, 1, 18, 1, 16, 8, 64, 32, 1, 20, 3};
inline uint32_t prop_dirty_bits(PropId prop) {
  const uint16_t id = raw(prop);
  return id < 12 ? kSceneDirty[id] : kDirtyStyle;
}
// The fixed lane count of a catalogue property; none for scroll and unknown ids.
std::optional<uint32_t> prop_lane_count(PropId prop);
// The value kind of a catalogue property; none for mask, scroll and unknown ids.
std::optional<ValueKind> prop_value_kind(PropId prop);

}  // namespace zarn::motion
