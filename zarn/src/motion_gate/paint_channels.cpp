/*
 * Defines the paint channels as a table of function pairs, one placing a painted property in the
 * six-number space and one weighing it by the element's visible size. Comparing two frames means
 * taking channel_value of each, measuring their channel_distance, and scaling by step_weight,
 * which works from the samples' visible rectangles. Colours all go through colour_point, and plain
 * numbers through scalar.
 */
#include "zarn/src/motion_gate/paint_channels.h"

#include <algorithm>
#include <cmath>

#include "zarn/src/motion_gate/recording.h"

namespace zarn {
namespace {

constexpr float kToeK1 = 0.206f;
constexpr float kToeK3 = 1.1708738f;      // (1 + k1) ÷ (1 + k2)
constexpr float kToe4K2K3 = 0.14050485f;  // 4 × k2 × k3
constexpr float kColourUnit = 0.11313708f;  // 0.08 × √2: the distance is the RMS of two Lab distances

float non_negative(float v) { return std::max(v, 0.0f); }
// Each side is clamped before multiplying, since two negative sides would otherwise give a
// positive area.
float box_area(float w, float h) { return non_negative(w) * non_negative(h); }

// Only the first axis is used, so the distance between two scalars is their plain difference.
ChannelValue scalar(float v) { return {v, 0, 0, 0, 0, 0}; }

// A fixed pseudo-random point per image and revision: equal images coincide, others lie apart.
ChannelValue image_point(uint64_t id, uint64_t revision) {
  ChannelValue out{};
  uint64_t s = (id * 31 + revision) ^ 0x9e3779b97f4a7c15ull;
  for (float& c : out) {
    const uint64_t h = (s ^ (s >> 33)) * 0xff51afd7ed558ccdull;
    // The top 24 bits fit a float exactly and are spread over about -0.71 to 0.71 per axis, which
    // puts two unrelated images typically about 1.4 apart.
    c = (float(h >> 40) * 0x1p-24f * 2.0f - 1.0f) / 1.41f;
    s = h ^ (h >> 29);
  }
  return out;
}

ChannelValue mean(const ChannelValue& a, const ChannelValue& b) {
  ChannelValue out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = (a[i] + b[i]) * 0.5f;
  return out;
}

// A border counts as at least one point wide, and a NaN width as exactly one.
float border_span(float width) { return std::isnan(width) ? 1.0f : std::max(width, 1.0f); }

// The row order is also the index given by paint_channel_index and the order of the dump. The
// factors in the value functions set what makes a distance of 1.0: 3 points of radius, 1 of border
// width, 2 of blur, and 4 of backdrop or shadow blur.
const std::array<PaintChannel, kPaintChannelCount> kChannels = {{
    {"fill", [](const PaintSample& s) { return colour_point(s.fill); },
     [](const PaintSample&, float w, float h) { return area_weight(box_area(w, h)); }},
    {"border", [](const PaintSample& s) { return colour_point(s.border); },
     [](const PaintSample& s, float w, float h) {
       // The strip along the edges, capped at the box itself so that a thick border on a small box
       // is not overcounted. A 100 by 40 box with a width of 1 gives 6 × 280 = 1680, a weight of
       // about 1.01.
       return area_weight(6.0f * std::min(2.0f * (w + h) * border_span(s.border_width), w * h));
     }},
    {"text-color", [](const PaintSample& s) { return colour_point(s.text_color); },
     [](const PaintSample&, float w, float h) { return area_weight(0.4f * box_area(w, h)); }},
    {"shadow", [](const PaintSample& s) { return colour_point(s.shadow); },
     [](const PaintSample&, float w, float h) { return area_weight(0.5f * box_area(w, h)); }},
    {"gradient", [](const PaintSample& s) { return mean(colour_point(s.gradient_from), colour_point(s.gradient_to)); },
     [](const PaintSample&, float w, float h) { return area_weight(box_area(w, h)); }},
    {"outline", [](const PaintSample& s) { return colour_point(s.outline); },
     [](const PaintSample&, float w, float h) { return area_weight(6.0f * std::min(4.0f * (w + h), w * h)); }},
    {"radius", [](const PaintSample& s) { return scalar(s.radius / 3.0f); },
     [](const PaintSample& s, float, float) {
       // Rounded corners count only where something shows them: a fill, a border with width, an
       // outline or a backdrop blur.
       const bool drawn = s.fill.a > 0.02f || (s.border.a > 0.02f && s.border_width > 0.0f) || s.outline.a > 0.02f ||
                          s.backdrop_blur > 0.0f;
       return drawn ? 1.0f : 0.0f;
     }},
    {"border-width", [](const PaintSample& s) { return scalar(s.border_width); },
     [](const PaintSample& s, float, float) { return s.border.a > 0.05f ? 1.0f : 0.0f; }},
    {"blur", [](const PaintSample& s) { return scalar(s.blur * 0.5f); },
     [](const PaintSample&, float, float) { return 1.0f; }},
    {"backdrop-blur", [](const PaintSample& s) { return scalar(s.backdrop_blur * 0.25f); },
     [](const PaintSample&, float, float) { return 1.0f; }},
    {"shadow-blur", [](const PaintSample& s) { return scalar(s.shadow_blur * 0.25f); },
     [](const PaintSample& s, float, float) { return s.shadow.a > 0.05f ? 1.0f : 0.0f; }},
    {"effect",
     [](const PaintSample& s) {
       if (s.effect_on == 0) return ChannelValue{};
       // The constant 2 on the last axis keeps an effect that is on at least 2.0 away from one
       // that is off, even when its four parameters are zero.
       return ChannelValue{2 * s.effect[0], 2 * s.effect[1], 2 * s.effect[2], 2 * s.effect[3], 0, 2};
     },
     [](const PaintSample&, float w, float h) { return box_area(w, h) >= 16.0f ? 1.0f : 0.0f; }},
    {"image",
     [](const PaintSample& s) { return s.shows_image() ? image_point(s.image_id, s.image_revision) : ChannelValue{}; },
     [](const PaintSample&, float w, float h) { return box_area(w, h) >= 16.0f ? 1.0f : 0.0f; }},
}};

// The weight of one frame of the series: the channel weight over the on-screen part of the
// sample's visible rectangle, times its opacity (at most 1).
float frame_weight(const PaintChannel& c, std::span<const PaintEntry> entries, size_t i, float vw, float vh) {
  // A frame without a sample or paint record weighs nothing, so appearing and vanishing are judged
  // by the other frame of the step.
  if (i >= entries.size() || !entries[i].holds()) return 0.0f;
  const Sample& s = *entries[i].sample;
  const GateRect& v = s.visible;
  const float x0 = std::max(v.x, 0.0f), y0 = std::max(v.y, 0.0f);
  // A NaN viewport side leaves the right or bottom edge uncut; the left and top are cut at 0
  // regardless. A rectangle at x = -20 with width 100 keeps 80.
  const float x1 = std::isnan(vw) ? v.x + v.w : std::min(v.x + v.w, vw);
  const float y1 = std::isnan(vh) ? v.y + v.h : std::min(v.y + v.h, vh);
  return channel_weight(c, *entries[i].paint, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)) *
         std::min(s.opacity, 1.0f);
}

}  // namespace

const std::array<PaintChannel, kPaintChannelCount> PAINT_CHANNELS = kChannels;

std::optional<size_t> paint_channel_index(std::string_view name) {
  for (size_t i = 0; i < PAINT_CHANNELS.size(); ++i)
    if (PAINT_CHANNELS[i].name == name) return i;
  return std::nullopt;
}

float lightness_toe(float l) {
  const float t = kToeK3 * l - kToeK1;
  // Maps 0 to 0 and 1 to 1 while bending the dark end. The max keeps rounding or odd input from
  // putting a negative number under the root.
  return 0.5f * (t + std::sqrt(std::max(t * t + kToe4K2K3 * l, 0.0f)));
}

ChannelValue colour_point(const Color& c) {
  const float a = c.a;
  // Two backgrounds are needed because one can hide a change: opaque black and full transparency
  // look the same over black, but lie about 8.8 apart over white. At zero alpha the colour's own
  // channels drop out, so all fully transparent colours share one point.
  const std::array<std::array<float, 3>, 2> over = {{{c.r * a, c.g * a, c.b * a},
                                                      {c.r * a + 1 - a, c.g * a + 1 - a, c.b * a + 1 - a}}};
  ChannelValue out{};
  for (size_t k = 0; k < 2; ++k) {
    const Oklab lab = linear_to_oklab(over[k][0], over[k][1], over[k][2]);
    const float toe = lightness_toe(lab.l);
    // Chroma is scaled along with lightness; the threshold avoids dividing by nearly zero at
    // black.
    const float chroma = lab.l > 0.0001f ? toe / lab.l : 0.0f;
    out[3 * k] = toe / kColourUnit;
    out[3 * k + 1] = lab.a * chroma / kColourUnit;
    out[3 * k + 2] = lab.b * chroma / kColourUnit;
  }
  return out;
}

float area_weight(float area) {
  // The weight steps from 0 straight to 0.5 here. The lower clamp holds up to an area of 100, 1600
  // weighs 1, and 2.5 is reached at 62500.
  if (area < 16.0f) return 0.0f;
  return std::clamp(std::pow(area / 1600.0f, 0.25f), 0.5f, 2.5f);
}

ChannelValue channel_value(const PaintChannel& c, const PaintSample& s) { return c.value(s); }

float channel_weight(const PaintChannel& c, const PaintSample& s, float w, float h) { return c.weight(s, w, h); }

float channel_distance(const ChannelValue& a, const ChannelValue& b) {
  float sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum);
}

float step_weight(const PaintChannel& c, std::span<const PaintEntry> entries, size_t i, float viewport_w,
                  float viewport_h) {
  const float now = frame_weight(c, entries, i, viewport_w, viewport_h);
  const float before = i == 0 ? 0.0f : frame_weight(c, entries, i - 1, viewport_w, viewport_h);
  // A NaN weight from the earlier frame is set aside, and the current frame decides alone.
  if (std::isnan(before)) return now;
  // The larger of the two weights is used, so an element fading out counts by how visible it was
  // before.
  return std::max(now, before);
}

}  // namespace zarn
