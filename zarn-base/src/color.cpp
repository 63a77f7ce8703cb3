/*
 * Moves colours from sRGB or linear light into Oklab, where they are multiplied by alpha so that
 * they can be blended, and back again. The two lane pairs differ in the form outside: the
 * oklab_lanes pair decodes and encodes the sRGB curve, the mix_space pair takes and gives linear
 * light. Lanes made by either have the same layout. The last linear-to-Oklab result is remembered
 * separately in each thread, so no locking is needed.
 */
#include "zarn-base/src/color.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "zarn-base/src/log.h"

namespace zarn {

float srgb_decode(float c) {
  // The straight piece also takes negative input, which keeps negative bases away from pow. On the
  // curved piece, 0.5 decodes to about 0.214.
  if (c <= 0.04045f) return c / 12.92f;
  return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float srgb_encode(float x) {
  if (x <= 0.0031308f) return 12.92f * x;
  return 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

namespace {

// The cube roots cost more than the rest of a colour's commit: a list restates the same few
// colours element after element, so the last conversion of each thread is kept.
struct OklabMemo {
  uint32_t r = 0, g = 0, b = 0;
  Oklab lab;
  bool set = false;
};

Oklab linear_to_oklab_uncached(float r, float g, float b) {
  float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
  float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
  float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
  // cbrt accepts the negative values that out-of-range colours can give. White (1, 1, 1) makes all
  // three about 1, and so comes out near L 1, a 0, b 0.
  l = std::cbrt(l);
  m = std::cbrt(m);
  s = std::cbrt(s);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

}  // namespace

Oklab linear_to_oklab(float r, float g, float b) {
  thread_local OklabMemo memo;
  // Bit patterns, so that -0 and NaN payloads are told apart as the maths would.
  const uint32_t rb = std::bit_cast<uint32_t>(r), gb = std::bit_cast<uint32_t>(g), bb = std::bit_cast<uint32_t>(b);
  if (memo.set && memo.r == rb && memo.g == gb && memo.b == bb) return memo.lab;
  memo = {rb, gb, bb, linear_to_oklab_uncached(r, g, b), true};
  return memo.lab;
}

std::array<float, 3> oklab_to_linear(Oklab lab) {
  float l = lab.l + 0.3963377774f * lab.a + 0.2158037573f * lab.b;
  float m = lab.l - 0.1055613458f * lab.a - 0.0638541728f * lab.b;
  float s = lab.l - 0.0894841775f * lab.a - 1.2914855480f * lab.b;
  // Cubing undoes the cube roots and keeps the sign.
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
          -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
          -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

Oklab srgb_to_oklab(float r, float g, float b) {
  return linear_to_oklab(srgb_decode(r), srgb_decode(g), srgb_decode(b));
}

SrgbColor oklab_to_srgb(float l, float a, float b, float alpha) {
  auto rgb = oklab_to_linear({l, a, b});
  // Clamped before encoding, since an Oklab colour can lie outside what sRGB can show.
  for (float& c : rgb) c = srgb_encode(std::clamp(c, 0.0f, 1.0f));
  return {rgb[0], rgb[1], rgb[2], alpha};
}

namespace {
void require_lanes(size_t n) {
  if (n < 4) fatal("colour lanes need four values");
}
}  // namespace

void color_to_oklab_lanes(SrgbColor colour, std::span<float> out) {
  require_lanes(out.size());
  Oklab lab = srgb_to_oklab(colour.r, colour.g, colour.b);
  // Half-transparent white gives lanes of about (0.5, 0, 0, 0.5); dividing by alpha later restores
  // L 1.
  out[0] = lab.l * colour.a;
  out[1] = lab.a * colour.a;
  out[2] = lab.b * colour.a;
  out[3] = colour.a;
}

SrgbColor oklab_lanes_to_color(std::span<const float> lanes) {
  require_lanes(lanes.size());
  float alpha = lanes[3];
  // Also catches NaN alpha: nothing sensible can be un-premultiplied from it.
  if (!(alpha > 0.000001f)) return {};
  // The divide uses the alpha as given and only the result is capped: lanes (2, 0, 0, 2) give L 1
  // with alpha 1.
  return oklab_to_srgb(lanes[0] / alpha, lanes[1] / alpha, lanes[2] / alpha, std::min(alpha, 1.0f));
}

std::array<float, 4> color_to_mix_space(Color colour) {
  Oklab lab = linear_to_oklab(colour.r, colour.g, colour.b);
  return {lab.l * colour.a, lab.a * colour.a, lab.b * colour.a, colour.a};
}

Color color_from_mix_space(std::span<const float> lanes) {
  require_lanes(lanes.size());
  float alpha = std::clamp(lanes[3], 0.0f, 1.0f);
  // clamp passes a NaN through, and the negated test then catches it.
  if (!(alpha > 0.000001f)) return {};
  auto rgb = oklab_to_linear({lanes[0] / alpha, lanes[1] / alpha, lanes[2] / alpha});
  for (float& c : rgb) c = std::clamp(c, 0.0f, 1.0f);
  return {rgb[0], rgb[1], rgb[2], alpha};
}

const SrgbByteTables& srgb_byte_tables() {
  // A function-local static is initialised once, and later callers wait for it.
  static const SrgbByteTables tables = [] {
    SrgbByteTables t{};
    for (int i = 0; i < 256; ++i) {
      t.decode[i] = srgb_decode(static_cast<float>(i) / 255.0f);
      t.encode[i] = srgb_encode(t.decode[i]);
    }
    return t;
  }();
  return tables;
}

}  // namespace zarn
