#pragma once
// The kind-2 record of an icon mask in the glyph atlas: fetched texel for texel where the icon
// sits on whole pixels at its own size without a turn, else sampled bilinearly over its
// footprint grown by one texel on every side.
#include "zarn/src/instance/instance_pack.h"
#include "zarn/src/text/icon_atlas.h"

namespace zarn {

// (x, y): the icon square's top-left corner, `size` its side (device px); `color` premultiplied;
// `turn` radians about the square's centre.
Instance icon_glyph_instance(const IconEntry& entry, float x, float y, const Vec4& color, const Vec4& clip,
                             const EdgeFades& fades, float size, float turn);

}  // namespace zarn
