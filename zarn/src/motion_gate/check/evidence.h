#pragma once
// The texts the gate's messages and dump print for painted values and raster colours.
#include <string>
#include <string_view>

#include "zarn/src/motion_gate/check/raster.h"
#include "zarn/src/motion_gate/paint_channels.h"

namespace zarn {

// A channel's value of a paint record ("#ffffffff", "12.0", "[0.50 …]", "#7.2", "none"); the
// empty text for a name that is no channel.
std::string channel_value_text(const PaintSample& s, std::string_view channel);

// A raster cell's colour as "#rrggbbff".
std::string raster_cell_text(const RasterCell& c);

}  // namespace zarn
