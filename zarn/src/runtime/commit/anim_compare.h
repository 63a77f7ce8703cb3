#pragma once
// Exact equality of an element's look and motion settings between two commits: whether the
// commit has anything to animate, and whether a transition is the instant one. Floats compare
// with IEEE equality (a NaN never equals, 0 equals -0); shared parts compare by identity first.
#include <optional>
#include <span>

#include "zarn-motion/src/store/animate.h"
#include "zarn-motion/src/transition.h"
#include "zarn/src/el/visual.h"

namespace zarn {

// True when the two visual blocks differ in anything paint or motion reads.
bool anim_settings_changed(const VisualBlock& now, const VisualBlock& before);

bool anim_transition_eq(const motion::Transition& a, const motion::Transition& b);
bool anim_transition_eq(const std::optional<motion::Transition>& a, const std::optional<motion::Transition>& b);
// Same length (checked here) and every shadow equal.
bool shadow_list_eq(std::span<const Shadow> a, std::span<const Shadow> b);

// The request a commit builds for an instant change: a default request in every field the
// motion reads. Inline: the frame step asks it of both axes of every element.
inline bool anim_is_instant(const motion::AnimateRequest& r) {
  return r.delay == 0.0f && r.token == 0 && r.transition.kind == motion::TransitionKind::Instant &&
         r.blend == motion::BlendMode::Automatic && r.velocity_mode == motion::VelocityMode::Keep;
}

}  // namespace zarn
