#pragma once
// What an element painted in one recorded frame, and the thirteen paint channels that read it:
// each turns one painted property into a point of a six-dimensional space in which a distance of
// 1.0 is a just clearly visible change, with a weight for how much that element's change counts.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zarn-base/src/color.h"

namespace zarn {

struct Sample;

// Colours are linear with straight alpha, as the element presents them.
struct PaintSample {
  // 0: a paint record, 1: a paint record that shows an image, 2: no paint record.
  uint64_t tag = 2;
  uint64_t image_id = 0;
  uint64_t image_revision = 0;
  Color fill, border, text_color, shadow, gradient_from, outline, gradient_to;
  float hover_mix = 0;  // 0..1
  float press_mix = 0;  // 0..1
  uint32_t effect_on = 0;
  std::array<float, 4> effect{};
  float radius = 0;
  float border_width = 0;
  float blur = 0;
  float backdrop_blur = 0;
  float shadow_blur = 0;
  uint32_t z = 0;              // paint order in the frame; higher paints later
  uint16_t intent = 0;         // the element's and its ancestors' intent bits
  uint16_t skip_channels = 0;  // the channel mask
  uint8_t instant = 0;         // the element declares this frame's changes instant

  bool present() const { return tag != 2; }
  bool shows_image() const { return tag == 1; }
};

using ChannelValue = std::array<float, 6>;

struct PaintChannel {
  std::string_view name;
  ChannelValue (*value)(const PaintSample&);
  float (*weight)(const PaintSample&, float w, float h);
};

inline constexpr size_t kPaintChannelCount = 13;
extern const std::array<PaintChannel, kPaintChannelCount> PAINT_CHANNELS;

// The channel's index by exact name.
std::optional<size_t> paint_channel_index(std::string_view name);

ChannelValue channel_value(const PaintChannel& c, const PaintSample& s);
float channel_weight(const PaintChannel& c, const PaintSample& s, float w, float h);
float channel_distance(const ChannelValue& a, const ChannelValue& b);

// The toe-corrected Oklab point of a colour over black and over white, in units of 0.08.
ChannelValue colour_point(const Color& c);
// The Okhsl lightness toe.
float lightness_toe(float l);
// (A ÷ 1600)^¼ clamped to 0.5..2.5; 0 below 16 square points.
float area_weight(float area);

// One frame of an element's channel series: its sample and paint record, or nothing.
struct PaintEntry {
  const Sample* sample = nullptr;
  const PaintSample* paint = nullptr;
  bool holds() const { return sample && paint; }
};

// The weight of the step into frame i of one element's channel series.
float step_weight(const PaintChannel& c, std::span<const PaintEntry> entries, size_t i, float viewport_w,
                  float viewport_h);

}  // namespace zarn
