#include "zarn/src/runtime/commit/anim_compare.h"

#include <bit>
#include <cstdint>

#include "zarn-motion/src/scene/scene.h"

namespace zarn {

namespace {

bool colors_eq(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

const Border& default_border() {
  static const Border b;
  return b;
}

const Decoration& default_decoration() {
  static const Decoration d;
  return d;
}

bool borders_eq(const Border& a, const Border& b) {
  if (!(a.width == b.width) || !colors_eq(a.color, b.color) || !colors_eq(a.hover_color, b.hover_color) ||
      !colors_eq(a.press_color, b.press_color))
    return false;
  for (int i = 0; i < 4; ++i)
    if (!(a.radii[i] == b.radii[i])) return false;
  return true;
}

template <class T>
bool optional_eq(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

bool point_eq(Point a, Point b) { return a.x == b.x && a.y == b.y; }

bool motion_looks_eq(const MotionLook& a, const MotionLook& b) {
  return point_eq(a.offset, b.offset) && a.rotation == b.rotation && a.blur == b.blur && a.icon_turn == b.icon_turn &&
         optional_eq(a.opacity, b.opacity) && optional_eq(a.group_opacity, b.group_opacity) &&
         optional_eq(a.outline, b.outline) && anim_transition_eq(a.blur_transition, b.blur_transition) &&
         anim_transition_eq(a.offset_transition, b.offset_transition) &&
         anim_transition_eq(a.scale_transition, b.scale_transition) &&
         anim_transition_eq(a.rotation_transition, b.rotation_transition) && a.child_exit == b.child_exit &&
         a.entrance == b.entrance && a.stacking_order == b.stacking_order && a.landing_hold == b.landing_hold;
}

bool backdrops_eq(const Backdrop& a, const Backdrop& b) {
  if (a.tag != b.tag) return false;
  for (int i = 0; i < 4; ++i)
    if (std::bit_cast<uint32_t>(a.v[i]) != std::bit_cast<uint32_t>(b.v[i])) return false;
  return true;
}

bool decorations_eq(const Decoration& a, const Decoration& b) {
  return motion_looks_eq(a.motion, b.motion) && a.shadows.size() == b.shadows.size() &&
         shadow_list_eq(a.shadows, b.shadows) && backdrops_eq(a.backdrop, b.backdrop) &&
         a.backdrop_phase == b.backdrop_phase && a.icon == b.icon && colors_eq(a.icon_tint, b.icon_tint) &&
         a.icon_tint_fixed == b.icon_tint_fixed && a.path.same(b.path) &&
         a.image == b.image && a.transitions == b.transitions && a.border_in_layout == b.border_in_layout;
}

}  // namespace

bool anim_transition_eq(const motion::Transition& a, const motion::Transition& b) {
  return motion::transition_equal(a, b);
}

bool anim_transition_eq(const std::optional<motion::Transition>& a, const std::optional<motion::Transition>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || motion::transition_equal(*a, *b);
}

bool anim_spec_eq(const motion::AnimateRequest& a, const motion::AnimateRequest& b) {
  if (!(a.delay == b.delay) || a.token != b.token) return false;
  if (!motion::transition_equal(a.transition, b.transition)) return false;
  if (a.blend != b.blend || a.velocity_mode != b.velocity_mode) return false;
  return a.velocity_mode != motion::VelocityMode::Given || a.velocity == b.velocity;
}

bool anim_is_instant(const motion::AnimateRequest& r) {
  static const motion::AnimateRequest instant{};
  return anim_spec_eq(r, instant);
}

bool shadow_list_eq(std::span<const Shadow> a, std::span<const Shadow> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Shadow& x = a[i];
    const Shadow& y = b[i];
    if (!(x.x == y.x && x.y == y.y && x.blur == y.blur && x.spread == y.spread) || x.inset != y.inset ||
        !colors_eq(x.color, y.color))
      return false;
  }
  return true;
}

bool anim_settings_changed(const VisualBlock& now, const VisualBlock& before) {
  if (!colors_eq(now.background, before.background)) return true;
  if (std::bit_cast<uint32_t>(now.corner_radius) != std::bit_cast<uint32_t>(before.corner_radius)) return true;
  if (!(now.opacity == before.opacity)) return true;
  if (!now.border.shares_with(before.border) && (now.border.has() || before.border.has())) {
    const Border& a = now.border.has() ? *now.border.get() : default_border();
    const Border& b = before.border.has() ? *before.border.get() : default_border();
    if (!borders_eq(a, b)) return true;
  }
  if (!now.decoration.shares_with(before.decoration) && (now.decoration.has() || before.decoration.has())) {
    const Decoration& a = now.decoration.has() ? *now.decoration.get() : default_decoration();
    const Decoration& b = before.decoration.has() ? *before.decoration.get() : default_decoration();
    if (!decorations_eq(a, b)) return true;
  }
  return false;
}

}  // namespace zarn
