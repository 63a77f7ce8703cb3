#pragma once
// Builders of what an element shows beyond its own drawing: a cached layer of its subtree, a
// video or native surface, an effect the renderer applies, and a system material behind it.
#include <cstdint>
#include <memory>

#include "zarn/src/el/el.h"

namespace zarn {

// The subtree is rendered once into a layer of its own and composited while it is unchanged.
El el_cache_layer(El e, bool cached);
// Shows the surface's current picture in the box (a video's through its player).
El el_surface(El e, std::shared_ptr<NativeSurface> surface, SurfacePresent present = {});
El el_box_effect(El e, const BoxEffect& effect);
El el_material(El e, uint8_t kind);
// What lies behind the box is blurred by `radius` logical pixels and shown at `opacity` under it.
El el_backdrop_blur(El e, float radius, float opacity = 1);

}  // namespace zarn
