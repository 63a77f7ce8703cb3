// Whether element geometry still moves, asked before trusting where elements are.
#include <gtest/gtest.h>

#include <functional>

#include "zarn-motion/src/scene/presence.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/travel.h"
#include "zarn/src/runtime/element_motion/geometry_motion.h"
#include "zarn/src/runtime/runtime.h"

namespace zarn::runtime_geometry_motion_test {
namespace {

using motion::NodeId;
using motion::PropId;

// Gives the cases about frames, offsets and opacity a node to act on; the others need only the
// runtime's own tables.
void mount(Runtime& rt, uint64_t id) {
  motion::PresenceMount m;
  m.frame = {0, 0, 10, 10};
  motion::presence_enter(rt.commit.scene, NodeId{id}, m, false, 0);
}

// Sets just position, target and velocity, so the rest of the track stays at its defaults.
MotionAxis size_track(float position, float target, float velocity) {
  MotionAxis a;
  a.position = position;
  a.target = target;
  a.velocity = velocity;
  return a;
}

// Each case starts from a quiet runtime and sets one thing, so the answer can be traced to that
// thing alone.
TEST(GeometryMotion, WhatKeepsGeometryMoving) {
  struct Case {
    const char* name;
    std::function<void(Runtime&)> set;
    bool moving;
  };
  // Row tracks are judged by distance and speed, more strictly when heading for 0: there 0.6 is
  // still too fast, while near 40 a speed of 1.4 and a gap of 0.05 count as settled. Flings and
  // wakes have limits as well: 0.5 px/s no longer counts, nor does a wake 1e-7 s ahead.
  const std::vector<Case> cases = {
      {"nothing", [](Runtime&) {}, false},
      {"an element in flight", [](Runtime& rt) { rt.commit.travel.push_back({7, {}}); }, true},
      {"a busy stack", [](Runtime& rt) { rt.build.scroll.stacks[3].moving = true; }, true},
      {"a growing stack", [](Runtime& rt) { rt.build.scroll.stacks[3].growing = true; }, true},
      {"a row at rest toward 0, slow enough",
       [](Runtime& rt) { rt.build.scroll.row_heights[4] = size_track(0, 0, 0.4f); }, false},
      {"a row at its target 0 still too fast",
       [](Runtime& rt) { rt.build.scroll.row_heights[4] = size_track(0, 0, 0.6f); }, true},
      {"a row near a target loosely",
       [](Runtime& rt) { rt.build.scroll.row_heights[4] = size_track(39.95f, 40, 1.4f); }, false},
      {"a row short of its target",
       [](Runtime& rt) { rt.build.scroll.row_heights[4] = size_track(30, 40, 0); }, true},
      {"a scroll animation",
       [](Runtime& rt) { rt.build.scroll.states[5].mode.kind = scroll_mode::Animating{}; }, true},
      {"a fling", [](Runtime& rt) { rt.build.scroll.states[5].mode.kind = scroll_mode::Fling{300}; }, true},
      {"a fling slower than 1 px/s",
       [](Runtime& rt) { rt.build.scroll.states[5].mode.kind = scroll_mode::Fling{0.5f}; }, false},
      {"input moved the offset", [](Runtime& rt) { rt.build.scroll.states[5].mode.core.input_moved = true; }, true},
      {"a horizontal animation", [](Runtime& rt) { rt.build.scroll.states[5].x_animating = true; }, true},
      {"a wake still ahead",
       [](Runtime& rt) { rt.build.scroll.states[5].wake_at = ScrollWake{0, rt.now + 0.01}; }, true},
      {"a wake due now",
       [](Runtime& rt) { rt.build.scroll.states[5].wake_at = ScrollWake{0, rt.now + 1e-7}; }, false},
      {"an element's frame animating",
       [](Runtime& rt) {
         mount(rt, 9);
         // Gives the node a known starting frame, so the update below is a move from x 0 to x 50
         // for its springs to animate.
         motion::prop_set_frame(rt.commit.scene, NodeId{9}, {0, 0, 10, 10});
         motion::scene_update_node_frame(rt.commit.scene, NodeId{9}, {50, 0, 10, 10},
                                         motion::FrameMotion{motion::spring_pair_request(0.3f, 0),
                                                             motion::spring_pair_request(0.3f, 0), std::nullopt, false},
                                         {0, 0, 0, 0});
       },
       true},
      {"an element's offset springing",
       [](Runtime& rt) {
         mount(rt, 9);
         motion::prop_spring_vec2(rt.commit.scene, NodeId{9}, PropId::Offset, motion::ValueKind::Position, {20, 0},
                                  0.3f, 0);
       },
       true},
      {"only its opacity and colour moving",
       [](Runtime& rt) {
         // Springs run here too, but they change how the node looks and not where it is, so
         // geometry can be trusted meanwhile.
         mount(rt, 9);
         motion::prop_spring_f32(rt.commit.scene, NodeId{9}, PropId::Opacity, motion::ValueKind::Level, 0.2f, 0.3f,
                                 0);
         motion::prop_animate_color(rt.commit.scene, NodeId{9}, PropId::FillColor, {1, 0, 0, 1}, 0.3f, 0);
       },
       false},
  };
  for (const Case& c : cases) {
    Runtime rt;
    // Set before the case runs, because the wake cases add to it: 5.01 is still ahead, 5.0000001
    // counts as due.
    rt.now = 5;
    c.set(rt);
    EXPECT_EQ(motion_needs_frame(runtime_geometry_motion_view(rt)), c.moving) << c.name;
  }
}

}  // namespace
}  // namespace zarn::runtime_geometry_motion_test
