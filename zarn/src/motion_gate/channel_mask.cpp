/*
 * Builds the mask by looking channel names up in the channel table, so bit positions follow the
 * table's rows and not the order of the names here.
 */
#include "zarn/src/motion_gate/channel_mask.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "zarn/src/motion_gate/paint_channels.h"

namespace zarn {
namespace {

uint16_t mask_of(std::initializer_list<std::string_view> names) {
  uint16_t m = 0;
  // A name without a matching row sets no bit and reports nothing.
  for (size_t i = 0; i < PAINT_CHANNELS.size(); ++i)
    if (std::find(names.begin(), names.end(), PAINT_CHANNELS[i].name) != names.end()) m |= uint16_t(1u << i);
  return m;
}

}  // namespace

uint16_t gate_channel_mask(bool paint_instant, std::optional<bool> blur_instant) {
  const bool blur = blur_instant.value_or(paint_instant);
  uint16_t m = 0;
  if (paint_instant) m |= mask_of({"fill", "border", "shadow", "gradient", "outline", "radius", "shadow-blur"});
  if (blur) m |= mask_of({"blur"});
  return m;
}

}  // namespace zarn
