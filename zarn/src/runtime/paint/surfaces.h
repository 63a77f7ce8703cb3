#pragma once
// Material regions and effect slots: what the paint walk records for the window host and the
// renderer beside the boxes it paints.
#include <cstdint>

#include "zarn/src/runtime/paint/instance_stream.h"

namespace zarn {

// A box the desktop's compositor draws a system material behind (at most four a frame).
struct MaterialRegion {
  Vec4 rect;  // x, y, width, height, device px
  uint64_t node = 0;
  float radius = 0;  // the largest corner, at most half the shorter side
  float alpha = 0;
  uint8_t kind = 0;
  uint8_t continuous = 0;
};

struct EffectSlotInput {
  float strength = 0;
  float parameters[4] = {0, 0, 0, 0};
  uint8_t mode = 0;  // 1: reads what lies behind
  uint32_t spring_id = 0;
};

struct EffectSlotPush {
  bool wrapped = false;  // under an opacity below 1, in a scope of its own
  uint32_t index = 0;    // the slot record
};

// The kind-12 record of an effect the renderer applies at this place in the stream; `sd` is
// the element's device scale.
EffectSlotPush push_effect_slot(InstanceStream& stream, const EffectSlotInput& effect, const Vec4& rect,
                                const Vec4& radii, const Vec4& clip, const UVec4& fade, float sd, float opacity);

// The frame's video key after one more surface frame: changes whenever any shown frame does.
uint64_t video_key_fold(uint64_t key, uint64_t surface_address, uint64_t frame);

}  // namespace zarn
