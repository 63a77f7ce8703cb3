#pragma once
// A group opacity the element dropped returns to rest on its own track; once that track has
// ended the frame update takes the return's request, removes the track and clears the
// element's returning flag, so nothing keeps a resting track alive.
#include <cstdint>
#include <span>
#include <vector>

#include "zarn-base/src/id_index.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

// Settles the pending requests whose track has ended and drops those whose element left or no
// longer returns; the others wait for a later frame. Answers whether some element came to rest.
bool group_rests_settle(std::span<ElementRecord> elements, const IdIndex& by_id, motion::MotionScene& scene,
                        std::vector<motion::PropRequestEntry>& pending);

}  // namespace zarn
