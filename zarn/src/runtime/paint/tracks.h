#pragma once
// The retained paint colours of elements: a colour that changes between commits animates in the
// motion store (as premultiplied Oklab lanes) from the colour the element had before; a colour
// nobody animated needs no track, and paint uses the element's own.
#include <cstdint>
#include <optional>

#include "zarn-base/src/color.h"
#include "zarn-motion/src/ids.h"
#include "zarn-motion/src/scene/scene.h"

namespace zarn {

// Commits one colour property of a node: nothing when unchanged; a jump sets it; otherwise an
// animation from `previous` (seeding the track there first) with the spring (duration, bounce).
void commit_color_prop(motion::MotionScene& scene, motion::NodeId node, motion::PropId prop,
                       const std::optional<Color>& previous, const Color& now, bool jump, float duration,
                       float bounce);

}  // namespace zarn
