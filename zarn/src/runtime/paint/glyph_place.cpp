/*
 * Re-places one glyph record in place; records of other kinds get only the final rect step.
 */
#include "zarn/src/runtime/paint/glyph_place.h"

namespace zarn {

void place_glyph_instance(Instance& i, float k, Point from, Point to) {
  if (k == 1 && from == to) return;
  if (instance_kind(i) == InstanceKind::Glyph) {
    if (i.radii.w > 0) {
      i.radii.x = (i.radii.x - from.x) * k + to.x;
      i.radii.y = (i.radii.y - from.y) * k + to.y;
      i.radii.w *= k;
    } else if (i.uv.z == 0) {
      // Reads the rect before it is scaled below: width 8 gives 24 when radii.x exceeds 0.5, else
      // 8.
      i.uv.z = i.rect.z * (i.radii.x > 0.5f ? 3.0f : 1.0f);
      i.uv.w = i.rect.w;
    }
  }
  i.rect = {(i.rect.x - from.x) * k + to.x, (i.rect.y - from.y) * k + to.y, i.rect.z * k, i.rect.w * k};
}

}  // namespace zarn
