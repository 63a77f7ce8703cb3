/*
 * Builds text morphs and samples flights. A morph gets a spring toward 1 and is read back as a
 * progress; a travelling flight is read from its node's travel track as an offset from the
 * destination and a velocity. Sampling leaves the morph, plan and scene unchanged.
 */
#include "zarn/src/runtime/element_motion/text_morph.h"

#include <algorithm>

#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/store/animate.h"
#include "zarn-motion/src/store/tracks.h"

namespace zarn {
namespace {

constexpr float kMorphSpring = 0.32f;
constexpr double kReducedFade = 0.15;

}  // namespace

TextMorph text_morph_new(std::string request_text, std::string destination_key, std::array<float, 4> text_rect,
                         std::array<float, 4> clip_rect, std::vector<Instance> instances, float scale, double now) {
  TextMorph m;
  m.request_text = std::move(request_text);
  m.destination_key = std::move(destination_key);
  m.instances = std::move(instances);
  m.progress = motion::animated_value_new(motion::Transition::spring({kMorphSpring, 0.0f}));
  motion::animated_value_animate_to(m.progress, 1.0f, now);
  m.text_rect = text_rect;
  m.clip_rect = clip_rect;
  // The working rectangles start equal to the captured ones, which are stored separately.
  m.working_rect = text_rect;
  m.created = now;
  m.working_text_rect = text_rect;
  m.working_clip_rect = clip_rect;
  m.scale = scale;
  return m;
}

float sample_track_offset(const TextMorph& m, bool reduce_motion, double now) {
  // At 0.06 s after creation this gives 0.06 / 0.15 = 0.4.
  if (reduce_motion) return float(std::clamp((now - m.created) / kReducedFade, 0.0, 1.0));
  // The offset is measured from the target: -0.25 against a target of 1 gives 0.75.
  const float v = m.progress.targets[0] + motion::segment_sample(m.progress.segments[0], now).offset;
  return std::clamp(v, 0.0f, 1.0f);
}

TravelSample store_sample_travel(const FlightEntry& e, const motion::MotionScene& scene) {
  if (e.kind != FlightKind::Resolved || e.flight.kind != 1) return {};
  const ResolvedFlight& f = e.flight;
  const motion::NodeId id{f.node};
  // Without a travel track the flight counts as arrived, which makes its offset zero.
  motion::Vec2 p{1, 1};
  float vx = 0, vy = 0;
  if (auto t = motion::store_find_track(scene.store, id, motion::PropId::Travel)) {
    p = motion::prop_value_vec2(scene, id, motion::PropId::Travel).value_or(p);
    if (auto s = motion::store_sample_track(scene.store, motion::store_handle(scene.store, *t))) {
      vx = s->velocities[0];
      vy = s->velocities[1];
    }
  }
  // With source x 100, destination x 300 and p.x 0.25, the offset is (100 - 300) * 0.75 = -150, so
  // the flight is drawn 150 left of its destination.
  const float ox = f.source[0], oy = f.source[1], dx = f.destination[0], dy = f.destination[1];
  return {(ox - dx) * (1 - p.x), (oy - dy) * (1 - p.y), p.x * f.velocity[0] + (dx - ox) * vx,
          p.y * f.velocity[1] + (dy - oy) * vy};
}

TravelSample flight_offset_sample(const FlightPlan& plan, const motion::MotionScene& scene, uint64_t node) {
  // The first resolved entry for the node answers.
  for (const FlightEntry& e : plan.entries)
    if (e.kind == FlightKind::Resolved && e.flight.node == node) return store_sample_travel(e, scene);
  return {};
}

}  // namespace zarn
