#pragma once
// A text in flight: the glyphs of the source text, captured when the turn resolved the flight,
// that the frame update and paint move toward the destination while its own text fades in; and
// where a travelling flight is drawn now.
#include <array>
#include <string>
#include <vector>

#include "zarn-motion/src/animated_value.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/element_motion/flight_plan.h"
#include "zarn/src/instance/instance.h"

namespace zarn {

struct TextMorph {
  std::string request_text;
  std::string destination_key;  // the destination's key, exactly or as a path suffix
  std::vector<Instance> instances;
  motion::AnimatedValue progress;  // springs 0 -> 1 over 0.32 s
  std::array<float, 4> text_rect{};  // x, y, w, h
  std::array<float, 4> clip_rect{};  // left, top, right, bottom
  std::array<float, 4> working_rect{};
  double created = 0;
  std::array<float, 4> working_text_rect{};
  std::array<float, 4> working_clip_rect{};
  float scale = 1;
  float outgoing_alpha = 1;
  float incoming_alpha = 0;
};

TextMorph text_morph_new(std::string request_text, std::string destination_key, std::array<float, 4> text_rect,
                         std::array<float, 4> clip_rect, std::vector<Instance> instances, float scale, double now);

// The morph's progress in [0, 1]; with reduced motion, the 0.15 s linear fade instead.
float sample_track_offset(const TextMorph& m, bool reduce_motion, double now);

// Where a travelling flight is drawn against its destination, and how fast that moves: zero for
// anything but a travelling flight.
struct TravelSample {
  float dx = 0, dy = 0, vx = 0, vy = 0;
};
TravelSample store_sample_travel(const FlightEntry& e, const motion::MotionScene& scene);

// The node's offset and velocity within its resolved flight in the plan; zero when the plan
// holds none for it.
TravelSample flight_offset_sample(const FlightPlan& plan, const motion::MotionScene& scene, uint64_t node);

}  // namespace zarn
