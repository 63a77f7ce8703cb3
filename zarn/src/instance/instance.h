#pragma once
// The 128-byte paint record: one instanced quad. These bytes go straight into GPU
// vertex buffers and the CPU rasterizer, so the layout is fixed.
#include <cstddef>
#include <cstdint>

namespace zarn {

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const Vec4&) const = default;
};

struct UVec4 {
  uint32_t x = 0, y = 0, z = 0, w = 0;
  bool operator==(const UVec4&) const = default;
};

// The value of params.y.
enum class InstanceKind : uint8_t {
  Box = 0,
  Shadow = 1,
  Glyph = 2,
  InsetShadow = 3,
  VerticalGradientBox = 4,
  StrokeSegment = 5,
  Triangle = 6,
  Image = 7,
  LayerBegin = 8,  // also the layer composite
  LayerEnd = 9,
  DashedBorder = 10,
  GradientStopSegment = 11,
  EffectSlot = 12,
  BackdropBlurRegion = 13,
  None = 255,  // a value that names no kind: drawn by nobody
};

struct Instance {
  Vec4 rect;    // x, y, width, height (window device pixels, y down)
  Vec4 radii;   // top-left, top-right, bottom-right, bottom-left
  Vec4 fill;    // premultiplied RGBA
  Vec4 border;  // premultiplied RGBA
  Vec4 params;  // y = kind
  Vec4 uv;
  Vec4 clip;    // x0, y0, x1, y1
  UVec4 fade;   // fade widths, offsets, clip radius word
  bool operator==(const Instance&) const = default;
};

static_assert(sizeof(Vec4) == 16 && sizeof(UVec4) == 16);
static_assert(sizeof(Instance) == 128);
static_assert(offsetof(Instance, rect) == 0);
static_assert(offsetof(Instance, radii) == 16);
static_assert(offsetof(Instance, fill) == 32);
static_assert(offsetof(Instance, border) == 48);
static_assert(offsetof(Instance, params) == 64);
static_assert(offsetof(Instance, uv) == 80);
static_assert(offsetof(Instance, clip) == 96);
static_assert(offsetof(Instance, fade) == 112);

// The unbounded clip; bit patterns 0xc9742400 and 0x49742400.
inline constexpr Vec4 kUnboundedClip{-1000000.0f, -1000000.0f, 1000000.0f, 1000000.0f};

// The kind a params.y value names, by the one rule the CPU painter and both uber shader stages
// (`instance_kind` in uber_io.glsl) share: the kind n owns [n - 0.5, n + 0.5), a value below 0.5
// is a box, and 13.5 or more, or not a number, names none. Writers put whole numbers there; the
// rule only has to be the same everywhere for the values they do not make.
inline InstanceKind instance_kind(float k) {
  if (!(k < 13.5f)) return InstanceKind::None;
  if (k < 0.5f) return InstanceKind::Box;
  const int whole = static_cast<int>(k);  // exact: k - whole is the fraction, with no rounding
  return static_cast<InstanceKind>(k - static_cast<float>(whole) < 0.5f ? whole : whole + 1);
}

inline InstanceKind instance_kind(const Instance& i) { return instance_kind(i.params.y); }

}  // namespace zarn
