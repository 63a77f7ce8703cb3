/*
 * Turns the shadows of a box into instance records on the stream. Lengths are scaled to device
 * pixels, the colour is premultiplied and the caster's clip is written in before a record is
 * pushed. An outer shadow becomes a hard box or ring, or a blurred record that can go through
 * push_banded; border rings share that split, while an inset shadow is one whole record.
 */
#include "zarn/src/runtime/paint/box_shadow.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/runtime/paint/paint_state.h"
#include "zarn/src/runtime/paint/layer_scopes.h"
#include "zarn/src/runtime/paint/premultiply.h"

namespace zarn {

namespace {

// Bands are worth it only around an interior of at least this many device pixels each way.
constexpr float kBandInterior = 96.0f;

float largest_extent(const CornerRadii& radii) {
  float k = 0.0f;
  for (float r : radii) k = std::max(k, corner_extent(r));
  return k;
}

}  // namespace

void push_box_shadow(InstanceStream& stream, const ShadowGeometry& sh, Color color, const ShadowCaster& c) {
  const float s = c.scale;
  const float g = sh.spread * s;
  Instance r;
  // Spread moves each edge by g, so the origin moves once and the size grows twice: spread 4 at
  // scale 2 gives g = 8, and an unshifted box at x 50, 100 wide, becomes x 42, 116 wide.
  r.rect = {c.rect.x + sh.x * s - g, c.rect.y + sh.y * s - g, c.rect.z + 2.0f * g, c.rect.w + 2.0f * g};
  float radii[4];
  // A square corner stays square whatever the spread; a rounded one follows it but stops at 0, so
  // radius 6 with g = -8 gives 0.
  for (int i = 0; i < 4; ++i) radii[i] = c.radii[i] > 0.0f ? std::max(c.radii[i] + g, 0.0f) : 0.0f;
  r.radii = {radii[0], radii[1], radii[2], radii[3]};
  const Vec4 col = premultiply_color(color, c.encode, c.opacity);
  clip_into(r, c.clip);
  const bool zero_offset = sh.x == 0.0f && sh.y == 0.0f;

  // An offset hard shadow that needs a hole falls through to the blurred record, since only that
  // one carries a hole.
  if (sh.blur <= 0.0f && (!c.hole || zero_offset)) {
    // A hard shadow: a spread-only one shows only as the ring around the box.
    if (zero_offset && g <= 0.0f) return;
    if (zero_offset) {
      // The rect is the box grown by g, so a ring g wide fills just the growth and leaves the box
      // itself clear.
      r.border = col;
      r.params = {g, 0.0f, 0.0f, 1.0f};
    } else {
      r.fill = col;
      r.params = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    instance_stream_push(stream, r);
    return;
  }

  r.fill = col;
  r.params = {0.0f, 1.0f, std::max(sh.blur * c.blur_scale * 0.5f, 0.5f), 1.0f};
  if (c.hole) {
    // The hole is relative to the record's rect. A non-zero uv also stops push_banded from
    // splitting the record, because bands use the same field.
    r.uv = {c.rect.x - r.rect.x, c.rect.y - r.rect.y, c.rect.z, c.rect.w};
    r.radii.w = c.hole_radius;
  }
  if (!c.banded) {
    instance_stream_push(stream, r);
    return;
  }
  const float k = largest_extent(c.signed_radii) + 1.0f;
  const float bx = c.rect.x - r.rect.x, by = c.rect.y - r.rect.y;
  const Vec4 window{bx + k, by + k, bx + c.rect.z - k, by + c.rect.w - k};
  push_banded(stream, r, window, r.params.z * 3.0f + 1.0f);
}

void push_banded(InstanceStream& stream, const Instance& record, const Vec4& win, float grow) {
  const float w = record.rect.z, h = record.rect.w;
  // The left band's right edge is win.x, so at least 1 there keeps its negated third uv component
  // below zero.
  const bool split = win.z - win.x >= kBandInterior && win.w - win.y >= kBandInterior && win.x >= 1.0f &&
                     win.y > -grow && win.z < w + grow && win.w < h + grow && record.uv == Vec4{};
  if (!split) {
    instance_stream_push(stream, record);
    return;
  }
  const float g = grow;
  const Vec4 bands[4] = {{-g, -g, w + g, win.y},  // top
                         {-g, win.y, win.x, win.w},  // left
                         {win.z, win.y, w + g, win.w},  // right
                         {-g, win.w, w + g, h + g}};  // bottom
  for (const Vec4& b : bands) {
    // Each band keeps the full rect and shape and differs only in uv. The bands meet without
    // overlapping, so a translucent colour is not laid down twice.
    Instance part = record;
    part.uv = {b.x, b.y, -b.z, b.w};
    instance_stream_push(stream, part);
  }
}

void push_banded_ring(InstanceStream& stream, const Instance& record) {
  const CornerRadii radii = {record.radii.x, record.radii.y, record.radii.z, record.radii.w};
  const float soft = record.params.z;
  // The window must clear softness, corners and ring width: soft 0, extent 12 and width 2 give
  // 15.5, so a 200 wide ring gets a window 169 wide.
  const float inset = std::max(soft, 0.5f) + largest_extent(radii) + record.params.x + 1.0f;
  const Vec4 window{inset, inset, record.rect.z - inset, record.rect.w - inset};
  push_banded(stream, record, window, soft * 2.0f + 1.0f);
}

void push_inset_shadow(InstanceStream& stream, const ShadowGeometry& sh, Color color, const Vec4& pad,
                       const CornerRadii& pr, const ShadowCaster& c) {
  Instance r;
  r.rect = pad;
  r.radii = {pr[0], pr[1], pr[2], pr[3]};
  r.fill = premultiply_color(color, c.encode, c.opacity);
  // A blur of 0 selects the shader's exact hard-edged inset.
  const float blur = sh.blur > 0.0f ? std::max(sh.blur * c.blur_scale * 0.5f, 0.5f) : 0.0f;
  // The rect stays the padding box; spread and offset travel in params and uv instead of moving
  // it.
  r.params = {sh.spread * c.scale, 3.0f, blur, 1.0f};
  r.uv = {sh.x * c.scale, sh.y * c.scale, 0.0f, 0.0f};
  clip_into(r, c.clip);
  instance_stream_push(stream, r);
}

}  // namespace zarn
