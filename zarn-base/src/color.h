#pragma once
// Colour forms and the conversions that move colours through premultiplied Oklab lanes.
#include <array>
#include <cstdint>
#include <span>

namespace zarn {

// Linear-light sRGB primaries in 0..1 with straight alpha: the colour of element styles.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

inline Color with_alpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

// sRGB-encoded (gamma) channels in 0..1 with straight alpha.
struct SrgbColor {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const SrgbColor&, const SrgbColor&) = default;
};

struct Oklab {
  float l = 0, a = 0, b = 0;
};

// The sRGB transfer curves, per channel.
float srgb_decode(float c);
float srgb_encode(float x);

// Oklab of linear sRGB, and back (nothing clamped).
Oklab linear_to_oklab(float r, float g, float b);
std::array<float, 3> oklab_to_linear(Oklab lab);

Oklab srgb_to_oklab(float r, float g, float b);
SrgbColor oklab_to_srgb(float l, float a, float b, float alpha);

// Colour lanes are (L·α, a·α, b·α, α). Slices shorter than four lanes are fatal.
void color_to_oklab_lanes(SrgbColor colour, std::span<float> out);
SrgbColor oklab_lanes_to_color(std::span<const float> lanes);
std::array<float, 4> color_to_mix_space(Color colour);
Color color_from_mix_space(std::span<const float> lanes);

// Byte-indexed transfer tables for code that works on 8-bit channels.
struct SrgbByteTables {
  std::array<float, 256> decode;
  std::array<float, 256> encode;
};
const SrgbByteTables& srgb_byte_tables();

}  // namespace zarn
