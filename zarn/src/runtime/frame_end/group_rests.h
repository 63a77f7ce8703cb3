#pragma once
// A group opacity the element dropped returns to rest on its own track; once that track has
// ended the frame removes it and clears the element's returning flag, so nothing keeps a
// resting track alive.
#include <span>

#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// Answers whether some element came to rest.
bool group_rests_settle(std::span<ElementRecord> elements, motion::MotionScene& scene);

}  // namespace zarn
