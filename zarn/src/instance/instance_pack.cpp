/*
 * Packs edge fades, rounded-clip radii and 64-bit ids into the words and floats of an instance
 * record, and reads them back. Fades become four half floats plus four offset bytes, radii become
 * one word in one of two forms, and ids become four floats. Fades and radii lose precision on the
 * way; ids survive exactly.
 */
#include "zarn/src/instance/instance_pack.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zarn/src/instance/half.h"

namespace zarn {
namespace {

// Stores the distance as a fraction of the fade width, ignoring the width's sign. With fade 20 and
// d 5, 0.25 * 255 + 0.5 truncates to 64. Distances outside the ramp saturate at 0 or 255.
uint32_t offset_byte(float fade, float d) {
  if (fade == 0.0f || std::isnan(fade)) return 0;
  float v = d / std::fabs(fade);
  if (std::isnan(v)) return 0;
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

// Largest float below 2^65: keeps a uniform radius's bit pattern clear of the
// field form's marker bits 29 and 30.
constexpr float kMaxUniformRadius = 3.6893486e19f;

uint16_t piece(float v) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 65535.0f) return 65535;
  return static_cast<uint16_t>(v);
}

}  // namespace

UVec4 pack_clip_fade(const EdgeFades& fades, const Vec4& origin, const Vec4& clip) {
  UVec4 out;
  // Most records fade no edge: four zero widths pack to zero words whatever the clip.
  if ((std::bit_cast<uint32_t>(fades[0]) | std::bit_cast<uint32_t>(fades[1]) | std::bit_cast<uint32_t>(fades[2]) |
       std::bit_cast<uint32_t>(fades[3])) == 0)
    return out;
  out.x = uint32_t{f32_to_f16(fades[0])} | (uint32_t{f32_to_f16(fades[1])} << 16);
  out.y = uint32_t{f32_to_f16(fades[2])} | (uint32_t{f32_to_f16(fades[3])} << 16);
  // Each distance is how far the clip edge lies inside the origin edge, positive inward on all
  // four sides.
  const float d[4] = {clip.x - origin.x, clip.y - origin.y, origin.z - clip.z, origin.w - clip.w};
  for (int i = 0; i < 4; ++i) out.z |= offset_byte(fades[i], d[i]) << (8 * i);
  out.w = 0;
  return out;
}

EdgeFades fade_widths(const UVec4& fade) {
  return {f16_to_f32(static_cast<uint16_t>(fade.x & 0xffffu)), f16_to_f32(static_cast<uint16_t>(fade.x >> 16)),
          f16_to_f32(static_cast<uint16_t>(fade.y & 0xffffu)), f16_to_f32(static_cast<uint16_t>(fade.y >> 16))};
}

EdgeFades fade_offsets(const UVec4& fade) {
  EdgeFades out;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((fade.z >> (8 * i)) & 0xffu) / 255.0f;
  return out;
}

uint32_t pack_clip_radii(const Vec4& clip, const CornerRadii& radii) {
  // fmin: a NaN height yields the width.
  const float half = std::fmax(std::fmin(clip.z - clip.x, clip.w - clip.y) * 0.5f, 0.0f);
  float mag[4];
  float sig[4];
  for (int i = 0; i < 4; ++i) {
    // Limits a radius to half the clip's shorter side; an inverted clip gives 0. fmin drops a NaN
    // radius in favour of that limit.
    const float c = std::fmin(std::fmin(std::fabs(radii[i]), half), kMaxUniformRadius);
    mag[i] = c;
    // The second test keeps a zero radius from becoming -0.0.
    sig[i] = (radii[i] < 0.0f && -c < c) ? -c : c;
  }
  // Four equal corners keep full float precision: the word is the radius's own bit pattern.
  if (sig[0] == sig[1] && sig[1] == sig[2] && sig[2] == sig[3]) {
    if (mag[0] == 0.0f) return 0;
    return std::bit_cast<uint32_t>(sig[0]);
  }
  // Seven bits per corner count steps of 0.5 up to 63.5, or steps of 2 up to 254 once a corner is
  // larger. Radii 8, 8, 0, 0 give fields 16, 16, 0, 0 and the word 0x60000810.
  const bool big = std::any_of(mag, mag + 4, [](float c) { return c > 63.5f; });
  const float factor = big ? 0.5f : 2.0f;
  uint32_t word = 0x60000000u;
  if (big) word |= 0x10000000u;
  // The sign is shared, so one negative corner makes the whole word read back as negative.
  if (std::any_of(sig, sig + 4, [](float s) { return s < 0.0f; })) word |= 0x80000000u;
  for (int i = 0; i < 4; ++i) {
    const float f = std::clamp(std::round(mag[i] * factor), 0.0f, 127.0f);
    word |= static_cast<uint32_t>(f) << (7 * i);
  }
  return word;
}

CornerRadii unpack_clip_radii(uint32_t word) {
  if (word == 0) return {0, 0, 0, 0};
  // A float with bits 29 and 30 both set is at least 2^65 in magnitude, which the packer never
  // stores as a uniform radius.
  if ((word & 0x60000000u) != 0x60000000u) {
    const float r = std::bit_cast<float>(word);
    return {r, r, r, r};
  }
  const float step = (word & 0x10000000u) ? 2.0f : 0.5f;
  const float sign = (word & 0x80000000u) ? -1.0f : 1.0f;
  CornerRadii out;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((word >> (7 * i)) & 0x7fu) * step * sign;
  return out;
}

Vec4 split_id_u64(uint64_t id) {
  return {static_cast<float>(id & 0xffffu), static_cast<float>((id >> 16) & 0xffffu),
          static_cast<float>((id >> 32) & 0xffffu), static_cast<float>((id >> 48) & 0xffffu)};
}

uint64_t join_id_u64(const Vec4& p) {
  // Each piece is widened before its shift, since a 16-bit value shifted as an int would lose the
  // upper pieces.
  return uint64_t{piece(p.x)} | (uint64_t{piece(p.y)} << 16) | (uint64_t{piece(p.z)} << 32) |
         (uint64_t{piece(p.w)} << 48);
}

}  // namespace zarn
