/*
 * Decides whether two visual blocks differ, testing the plain values first and then the border and
 * decoration, which may be absent or shared between blocks. A shared part is passed over without
 * being read, and an absent part is compared as a default-constructed one. The part helpers return
 * true for equal, while the function that drives them returns true for a difference. Structs are
 * compared field by field, so a new field counts as a change only once its helper names it.
 */
#include "zarn/src/runtime/commit/anim_compare.h"

#include <bit>
#include <cstdint>

#include "zarn-motion/src/scene/scene.h"

namespace zarn {

namespace {

bool colors_eq(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Stands in for an absent border. The static is built on the first call and handed out by
// reference, so comparisons copy nothing.
const Border& default_border() {
  static const Border b;
  return b;
}

const Decoration& default_decoration() {
  static const Decoration d;
  return d;
}

// The hover and press colours count too, so a border that looks the same at rest still differs
// when only its hover colour changed.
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
  // Past the presence test both are set or both are empty, so testing `a` alone makes the two
  // dereferences valid; two empty ones are equal.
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

// Compares bit patterns, unlike the float tests in the other helpers: a NaN equals a NaN with the
// same bits, and 0 differs from -0. The four values are compared whatever the tag is, so a
// differing value counts even if that tag makes no use of it.
bool backdrops_eq(const Backdrop& a, const Backdrop& b) {
  if (a.tag != b.tag) return false;
  for (int i = 0; i < 4; ++i)
    if (std::bit_cast<uint32_t>(a.v[i]) != std::bit_cast<uint32_t>(b.v[i])) return false;
  return true;
}

// A picture is the same while it keeps its identity.
bool images_eq(const std::optional<Pixels>& a, const std::optional<Pixels>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || a->image_id == b->image_id;
}

bool stops_eq(const std::optional<StopGradient>& a, const std::optional<StopGradient>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // The equal sizes checked here let the loop below index both lists by the length of `a`. Stops
  // are matched by position, so the same stops in another order are a difference.
  if (a->kind != b->kind || a->stops.size() != b->stops.size()) return false;
  for (int i = 0; i < 4; ++i)
    if (!(a->geometry[i] == b->geometry[i])) return false;
  for (size_t i = 0; i < a->stops.size(); ++i)
    if (!(a->stops[i].offset == b->stops[i].offset) || !colors_eq(a->stops[i].color, b->stops[i].color)) return false;
  return true;
}

bool dashes_eq(const std::optional<DashedBorder>& a, const std::optional<DashedBorder>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->dash == b->dash && a->gap == b->gap && a->phase == b->phase);
}

bool cutouts_eq(const std::optional<CircleCutout>& a, const std::optional<CircleCutout>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (point_eq(a->centre, b->centre) && a->clear_radius == b->clear_radius && a->radius == b->radius);
}

// For contents that are compared through a function, such as colours and points; `eq` is called
// only when both sides hold a value.
template <class T, class Eq>
bool optional_eq_by(const std::optional<T>& a, const std::optional<T>& b, Eq eq) {
  if (a.has_value() != b.has_value()) return false;
  return !a || eq(*a, *b);
}

bool color_pair_eq(const std::array<Color, 2>& a, const std::array<Color, 2>& b) {
  return colors_eq(a[0], b[0]) && colors_eq(a[1], b[1]);
}

bool effects_eq(const std::optional<BoxEffect>& a, const std::optional<BoxEffect>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->strength == b->strength && a->mode == b->mode && a->parameters[0] == b->parameters[0] &&
                a->parameters[1] == b->parameters[1] && a->parameters[2] == b->parameters[2] &&
                a->parameters[3] == b->parameters[3]);
}

bool hover_transitions_eq(const HoverTransitions& a, const HoverTransitions& b) {
  return motion::transition_equal(a.enter, b.enter) && motion::transition_equal(a.leave, b.leave);
}

// The chain stops at the first difference. The video presentation fields are compared whether or
// not a video is set, so a change in them alone makes the decorations differ.
bool decorations_eq(const Decoration& a, const Decoration& b) {
  return motion_looks_eq(a.motion, b.motion) && shadow_list_eq(a.shadows, b.shadows) &&
         backdrops_eq(a.backdrop, b.backdrop) && a.backdrop_phase == b.backdrop_phase && a.icon == b.icon &&
         colors_eq(a.icon_tint, b.icon_tint) && a.icon_tint_fixed == b.icon_tint_fixed && a.path.same(b.path) &&
         images_eq(a.image, b.image) && a.transitions == b.transitions && a.border_in_layout == b.border_in_layout &&
         optional_eq_by(a.vertical_gradient, b.vertical_gradient, color_pair_eq) &&
         stops_eq(a.stop_gradient, b.stop_gradient) &&
         optional_eq_by(a.bottom_border_color, b.bottom_border_color, colors_eq) &&
         optional_eq(a.border_widths, b.border_widths) && dashes_eq(a.dashed_border, b.dashed_border) &&
         a.clip_content == b.clip_content && a.clip_radius == b.clip_radius && optional_eq(a.clip_radii, b.clip_radii) &&
         cutouts_eq(a.cutout, b.cutout) && a.backdrop_blur == b.backdrop_blur &&
         a.backdrop_opacity == b.backdrop_opacity && optional_eq_by(a.origin_fraction, b.origin_fraction, point_eq) &&
         optional_eq_by(a.focused_color, b.focused_color, colors_eq) &&
         optional_eq_by(a.focus_visible_color, b.focus_visible_color, colors_eq) &&
         a.hide_interaction_while_focused == b.hide_interaction_while_focused &&
         optional_eq(a.focus_ring, b.focus_ring) && a.focus_ring_by_key == b.focus_ring_by_key &&
         a.hover_isolation == b.hover_isolation && a.hover_follows_focus_ring == b.hover_follows_focus_ring &&
         a.hover_group == b.hover_group &&
         optional_eq_by(a.hover_transitions, b.hover_transitions, hover_transitions_eq) && a.video == b.video &&
         a.video_present.natural_size == b.video_present.natural_size &&
         a.video_present.align_x == b.video_present.align_x && a.video_present.align_y == b.video_present.align_y &&
         a.video_present.cover == b.video_present.cover && effects_eq(a.effect, b.effect) && a.material == b.material;
}

}  // namespace

bool anim_transition_eq(const motion::Transition& a, const motion::Transition& b) {
  return motion::transition_equal(a, b);
}

// An absent transition differs from every present one, even from one holding default values.
bool anim_transition_eq(const std::optional<motion::Transition>& a, const std::optional<motion::Transition>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || motion::transition_equal(*a, *b);
}

// Shadows are matched by position: the same two shadows in swapped order are unequal. Two empty
// lists are equal.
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
  // Compared by bits, while the opacity below uses float equality: going from 0 to -0 is a change
  // for the radius but not for the opacity, and an opacity that is NaN on both sides is reported
  // as changed every time.
  if (std::bit_cast<uint32_t>(now.corner_radius) != std::bit_cast<uint32_t>(before.corner_radius)) return true;
  if (!(now.opacity == before.opacity)) return true;
  // Blocks sharing one border skip the comparison, and so do two blocks without any. If only one
  // side has a border, it is measured against the default: gaining a border whose compared fields
  // all equal the defaults is no change, while gaining one with another width is.
  if (!now.border.shares_with(before.border) && (now.border.has() || before.border.has())) {
    const Border& a = now.border.has() ? *now.border.get() : default_border();
    const Border& b = before.border.has() ? *before.border.get() : default_border();
    if (!borders_eq(a, b)) return true;
  }
  // Same scheme as for the border. Sharing also decides the result for NaN fields: a shared
  // decoration counts as unchanged, whereas two separate copies holding a NaN opacity or blur
  // would differ.
  if (!now.decoration.shares_with(before.decoration) && (now.decoration.has() || before.decoration.has())) {
    const Decoration& a = now.decoration.has() ? *now.decoration.get() : default_decoration();
    const Decoration& b = before.decoration.has() ? *before.decoration.get() : default_decoration();
    if (!decorations_eq(a, b)) return true;
  }
  return false;
}

}  // namespace zarn
