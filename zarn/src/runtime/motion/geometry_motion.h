#pragma once
// Whether element geometry is still in motion: something flies, a virtual stack's rows or a
// scroll viewport still move, or a frame, offset or travel track runs. Hit testing, key handling
// and the turn ask it before trusting where elements are. Other moving properties (opacity,
// colours, scale) do not count.
namespace zarn {

struct Runtime;

bool motion_needs_frame(const Runtime& rt);

}  // namespace zarn
