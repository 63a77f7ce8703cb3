/*
 * Each builder takes the element by value, writes one paint setting and returns it, so calls can
 * be chained; a later call replaces the same setting.
 */
#include "zarn/src/el/surface_builders.h"

#include <utility>

#include "zarn/src/el/flags.h"

namespace zarn {

El el_cache_layer(El e, bool cached) {
  e.tail_flags = cached ? (e.tail_flags | kTailCacheLayer) : (e.tail_flags & ~kTailCacheLayer);
  return e;
}

El el_surface(El e, std::shared_ptr<NativeSurface> surface, SurfacePresent present) {
  Decoration& d = e.visual.decoration.mut();
  d.video = std::move(surface);
  d.video_present = present;
  return e;
}

El el_box_effect(El e, const BoxEffect& effect) {
  e.visual.decoration.mut().effect = effect;
  return e;
}

El el_material(El e, uint8_t kind) {
  e.visual.decoration.mut().material = kind;
  return e;
}

El el_backdrop_blur(El e, float radius, float opacity) {
  Decoration& d = e.visual.decoration.mut();
  // The comparison is false for NaN as well, so NaN and negative radii both store 0, while the
  // opacity is stored as given.
  d.backdrop_blur = radius > 0 ? radius : 0;
  d.backdrop_opacity = opacity;
  return e;
}

}  // namespace zarn
