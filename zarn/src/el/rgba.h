#pragma once
// A linear RGBA colour of four f32, as elements and paint carry it.
namespace zarn {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

inline Rgba with_alpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

}  // namespace zarn
