/*
 * Computes where a picture is drawn in its box and which part of it shows. The unscaled and Cover
 * branches crop through source_span, while the last branch keeps the whole picture and shrinks the
 * rectangle. Where snapping applies, toward blends the exact placement with the rounded one.
 */
#include "zarn/src/runtime/paint/image_fit.h"

#include <algorithm>
#include <cmath>

namespace zarn {

namespace {

float align_factor(uint32_t byte) { return byte == 1 ? 0.5f : byte == 2 ? 1.0f : 0.0f; }

// The shown span along one axis when a fraction f of the picture shows.
void source_span(float f, uint32_t align, float& lo, float& hi) {
  // For f = 0.5, align 1 shows 0.25 to 0.75, align 2 shows 0.5 to 1, and other values 0 to 0.5.
  if (align == 1) {
    lo = (1.0f - f) * 0.5f;
    hi = (1.0f + f) * 0.5f;
  } else {
    lo = (1.0f - f) * align_factor(align);
    hi = f + lo;
  }
}

// The ends are returned as they are, so a full snap lands exactly on the rounded value.
float toward(float from, float to, float t) {
  if (t <= 0.0f) return from;
  if (t >= 1.0f) return to;
  return from + (to - from) * t;
}

bool near_whole(float v) { return std::fabs(v - std::round(v)) < 0.001953125f; }

}  // namespace

uint32_t pack_image_fit(const ImageFit& fit) {
  return (fit.unscaled ? 1u : 0u) | uint32_t(fit.horizontal) << 8 | uint32_t(fit.vertical) << 16;
}

FittedImage image_fit_rect(FitMode mode, uint32_t fit_bits, const Vec4& dest, uint32_t image_width,
                           uint32_t image_height, float snap) {
  const float dx = dest.x, dy = dest.y, dw = dest.z, dh = dest.w;
  const uint32_t ha_byte = (fit_bits >> 8) & 0xffu, va_byte = (fit_bits >> 16) & 0xffu;
  const float ha = align_factor(ha_byte), va = align_factor(va_byte);
  FittedImage out{dest, {0, 0, 1, 1}};
  // Besides Fill, this catches empty pictures and boxes, which would make the ratios below divide
  // by zero.
  if (mode == FitMode::Fill || image_width == 0 || image_height == 0 || dw <= 0.0f || dh <= 0.0f) return out;
  const float iw = float(image_width), ih = float(image_height);
  const float t = near_whole(dw) && near_whole(dh) ? std::clamp(snap, 0.0f, 1.0f) : 0.0f;

  if (fit_bits & 1u) {
    // fmin: a NaN destination side takes the picture's side.
    const float w = std::fmin(iw, dw), h = std::fmin(ih, dh);
    source_span(w / iw, ha_byte, out.source.x, out.source.z);
    source_span(h / ih, va_byte, out.source.y, out.source.w);
    const float ox = ha * (dw - w), oy = va * (dh - h);
    out.rect = {toward(dx + ox, dx + std::round(ox), t), toward(dy + oy, dy + std::round(oy), t), w, h};
    return out;
  }
  if (mode == FitMode::Cover) {
    // The larger ratio covers both axes: a 200 by 100 picture in a 100 by 100 box has k = 1 and
    // shows half its width.
    const float k = std::fmax(dw / iw, dh / ih);
    source_span(dw / (iw * k), ha_byte, out.source.x, out.source.z);
    source_span(dh / (ih * k), va_byte, out.source.y, out.source.w);
    return out;
  }
  const float k = std::fmin(dw / iw, dh / ih);
  // At least a pixel and at most the destination, which wins when it is thinner than a pixel.
  const float w = std::fmin(std::fmax(iw * k, 1.0f), dw), h = std::fmin(std::fmax(ih * k, 1.0f), dh);
  // The snapped offset is rounded from the snapped size, so both agree. A 300 by 200 picture
  // centred in a 100 by 100 box is 66.67 high at offset 16.67, snapped to 67 at 17.
  const float sw = std::fmin(dw, std::fmax(1.0f, std::round(iw * k)));
  const float sh = std::fmin(dh, std::fmax(1.0f, std::round(ih * k)));
  out.rect = {toward(dx + ha * (dw - w), dx + std::round(ha * (dw - sw)), t),
              toward(dy + va * (dh - h), dy + std::round(va * (dh - sh)), t), toward(w, sw, t), toward(h, sh, t)};
  return out;
}

}  // namespace zarn
