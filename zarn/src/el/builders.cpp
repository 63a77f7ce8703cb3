/*
 * Builds elements and changes them one setting at a time, each call handing the element on to the
 * next. The child builders move children into the parent and pass the needs-measure flag up as
 * they do, so a child should be finished before it is added. Several setters check whether a part
 * exists before clearing something in it, which keeps plain elements small. The icon size map is
 * the state shared between calls: icon_hooks_set stores it under a lock and icon_el reads it, so
 * icons built earlier keep their size.
 */
#include "zarn/src/el/builders.h"

#include "zarn-layout/src/style/convert.h"

#include <mutex>
#include <shared_mutex>
#include <optional>
#include <utility>

namespace zarn {

namespace {

using layout::DimSlot;
using layout::SizeUnit;

// Makes the flag match whether `content` is set, in both directions. The child builders call it
// even when no child follows.
void refresh_memo_bit(El& parent) {
  if (parent.content) {
    parent.flags |= kElExtendedMemo;
  } else {
    parent.flags &= static_cast<uint16_t>(~kElExtendedMemo);
  }
}

// The icon override itself lives with the icons (the atlas reads it too); the size map is the
// constructor's own.
struct IconHooks {
  std::shared_mutex size_lock;
  std::optional<IconSizeMap> size_map;
};

IconHooks& icon_hooks() {
  // A local static is built once, on the first call, even when threads race to it, and whatever
  // the order in which globals are initialised.
  static IconHooks hooks;
  return hooks;
}

// Most parents built child by child hold one: the first child takes a block of one directly,
// where the growth path's general case (size doubling, moving the old elements) cost more.
void push_child(std::vector<El>& children, El&& child) {
  if (children.capacity() == 0) children.reserve(1);
  children.push_back(std::move(child));
}

}  // namespace

El el_child(El&& parent, std::optional<El> child) {
  refresh_memo_bit(parent);
  if (child) {
    // Read before the child is moved from. The flag climbs one level per call, so a grandchild's
    // flag reaches this parent only if the grandchild was added to the child first.
    if (child->has_flag(kElNeedsMeasure)) parent.flags |= kElNeedsMeasure;
    push_child(parent.children, std::move(*child));
  }
  return std::move(parent);
}

El el_child(El&& parent, El&& child) {
  refresh_memo_bit(parent);
  if (child.has_flag(kElNeedsMeasure)) parent.flags |= kElNeedsMeasure;
  push_child(parent.children, std::move(child));
  return std::move(parent);
}

// Works on a copy, so the caller's parent does not gain the child.
El el_child(const El& parent, std::optional<El> child) { return el_child(El(parent), std::move(child)); }

El el_children(El&& parent, std::vector<El> children) {
  refresh_memo_bit(parent);
  if (parent.children.empty()) {
    // The given vector becomes the children: no second block, no element moved. Their flags
    // are read from the end, which its builder wrote last and which is still in the cache.
    uint16_t measure = 0;
    // The test comes before the decrement, so the unsigned index never wraps inside the loop:
    // three children are visited as 2, 1, 0, and an empty vector not at all.
    for (size_t i = children.size(); i-- > 0;) measure |= children[i].flags & kElNeedsMeasure;
    parent.flags |= measure;
    parent.children = std::move(children);
    return std::move(parent);
  }
  // Room for everything is made at once: with 2 children present and 3 given, space for 5 exists
  // before the first move, so the loop never reallocates.
  parent.children.reserve(parent.children.size() + children.size());
  for (El& c : children) {
    if (c.has_flag(kElNeedsMeasure)) parent.flags |= kElNeedsMeasure;
    parent.children.push_back(std::move(c));
  }
  return std::move(parent);
}

El el_children(const El& parent, std::vector<El> children) {
  return el_children(El(parent), std::move(children));
}

// There is no vector to take over here, so each element is moved singly. The emptied elements
// still belong to the caller, who destroys them.
El el_children_moved(El&& parent, std::span<El> children) {
  refresh_memo_bit(parent);
  parent.children.reserve(parent.children.size() + children.size());
  for (El& c : children) {
    if (c.has_flag(kElNeedsMeasure)) parent.flags |= kElNeedsMeasure;
    parent.children.push_back(std::move(c));
  }
  return std::move(parent);
}

El text_from_string(std::string text) {
  El e;
  e.role = static_cast<uint8_t>(Role::Text);
  // The text goes straight into a part made in its block, not over a default one written first.
  e.text.emplace_from([&] { return TextContent(std::move(text)); });
  return e;
}

El text_from_str(std::string_view text) { return text_from_string(std::string(text)); }

El icon_el(const IconDesc* icon, float size) {
  IconHooks& hooks = icon_hooks();
  std::optional<IconSizeMap> size_map;
  {
    // The map is copied out and called after the lock is released. A map that itself called
    // icon_hooks_set would otherwise deadlock on this lock.
    std::shared_lock lock(hooks.size_lock);
    size_map = hooks.size_map;
  }
  // The size only follows the mapping when the application swapped the icon itself.
  if (size_map && icon_after_override(icon) != icon) size = (*size_map)(size);
  El e;
  e.role = static_cast<uint8_t>(Role::Icon);
  // Both sides get the same size. For a replaced icon and a map that doubles, 16 gives a box of 32
  // by 32.
  e.style.set_dim(DimSlot::Width, SizeUnit::Length, size);
  e.style.set_dim(DimSlot::Height, SizeUnit::Length, size);
  Decoration& d = e.visual.decoration.mut();
  d.icon = icon;
  d.icon_tint = {1, 1, 1, 1};
  return e;
}

void icon_hooks_set(std::optional<IconOverride> override_hook, std::optional<IconSizeMap> size_map) {
  set_icon_override(std::move(override_hook));
  IconHooks& hooks = icon_hooks();
  std::unique_lock lock(hooks.size_lock);
  // An empty optional removes the mapping, and icon_el then uses the size it is given.
  hooks.size_map = std::move(size_map);
}

El el_label(El e, std::string label) {
  e.props.mut().label = std::move(label);
  return e;
}

El el_label_str(El e, std::string_view label) { return el_label(std::move(e), std::string(label)); }

El el_tooltip(El e, std::string_view text) {
  // Without props there is no tooltip to clear, and going on would create props for nothing.
  if (text.empty() && !e.props.has()) return e;
  ElProps& p = e.props.mut();
  if (text.empty()) {
    p.tooltip.reset();
  } else {
    p.tooltip = std::string(text);
  }
  // Reset with the text, so a mode set earlier in the chain does not survive this call.
  p.tooltip_mode = 0;
  return e;
}

El el_tooltip_string(El e, std::string text) {
  if (text.empty() && !e.props.has()) return e;
  ElProps& p = e.props.mut();
  if (text.empty()) {
    p.tooltip.reset();
  } else {
    p.tooltip = std::move(text);
  }
  p.tooltip_mode = 0;
  return e;
}

El el_tooltip_timing(El e, TooltipStyle style) {
  e.props.mut().tooltip_style = std::make_shared<const TooltipStyle>(style);
  return e;
}

El el_role(El e, std::string_view name) {
  if (std::optional<uint8_t> code = role_code_of(name)) {
    e.role = *code;
  } else {
    // The code alone no longer identifies the role, so the name is kept beside it.
    e.role = static_cast<uint8_t>(Role::Custom);
    e.props.mut().role_name = name;
  }
  return e;
}

El el_checked(El e, uint8_t state) {
  e.props.mut().checked = state;
  return e;
}

El el_focusable(El e, bool focusable) {
  FocusRecord& f = e.props.mut().focus.mut();
  // The two fields are written as opposites, so a later call with true undoes both halves of an
  // earlier false.
  f.focusable = focusable ? 1 : 0;
  f.focus_skip = focusable ? 0 : 1;
  return e;
}

El el_initial_focus(El e, bool on) {
  e.props.mut().focus.mut().default_focus = on ? 1 : 0;
  return e;
}

El el_default_action(El e, bool on) {
  e.props.mut().focus.mut().default_action = on ? 1 : 0;
  return e;
}

El el_value_steps(El e, ValueStepFn step, std::optional<ValueBoundsFn> bounds) {
  FocusRecord& f = e.props.mut().focus.mut();
  f.value_step = Rc<ValueStepFn>::make(std::move(step));
  // When left out, bounds from an earlier call stay in place.
  if (bounds) f.value_bounds = Rc<ValueBoundsFn>::make(std::move(*bounds));
  return e;
}

El el_selection_follows_focus(El e, bool on) {
  e.props.mut().focus.mut().selection_follows_focus = on ? 1 : 0;
  return e;
}

// Disabling also takes the element out of focus, through the same two fields el_focusable writes,
// so the later of the two calls decides them. Passing false clears `disabled` alone and leaves the
// focus fields as they are.
El el_disabled(El e, bool disabled) {
  if (!disabled) {
    if (e.props.has()) e.props.mut().disabled = 0;
    return e;
  }
  ElProps& p = e.props.mut();
  p.disabled = 1;
  FocusRecord& f = p.focus.mut();
  f.focusable = 0;
  f.focus_skip = 1;
  return e;
}

El el_caption_marker(El e) {
  e.props.mut().caption_marker = 1;
  return e;
}

El el_scroll(El e, uint8_t mode, uint8_t axis, uint8_t overflow_x, uint8_t overflow_y) {
  ElProps& p = e.props.mut();
  p.scroll_mode = mode;
  p.scroll_axis = axis;
  layout::style_set_overflow(e.style, overflow_x, overflow_y);
  return e;
}

El el_scroll_fade(El e, ScrollFadeSetting setting) {
  e.props.mut().scroll_fade = Box<ScrollFadeSetting>(std::move(setting));
  return e;
}

El el_sticky(El e, StickySetting setting) {
  e.props.mut().sticky = setting;
  return e;
}

El el_truncate(El e, uint8_t position) {
  // An element with edit state is returned as it came, its layout style included.
  if (e.props.has() && e.props.get()->edit_state) return e;
  if (e.text.has()) {
    TextContent& t = e.text.mut();
    t.wrap_a = 0;
    t.layout_option = 0;
    t.max_lines = 0;
    t.single_line_truncate = 1;
    t.copyable = 0;
    t.truncate_pos = position;
  }
  layout::style_set_flex_shrink(e.style, 1.0f);
  // A flex item's automatic minimum is its content width, which would stop it from shrinking. With
  // a minimum of 0, a text 200 wide can give way to a row of 120 and be cut there.
  layout::style_set_min_width(e.style, layout::Dimension::length(0));
  return e;
}

El el_set_handler_option(El e, HandlerOption option) {
  e.handlers.mut().handler_option = option;
  return e;
}

El el_corner_radius(El e, float radius) {
  e.visual.corner_radius = radius;
  return e;
}

El el_set_visual_f32(El e, const float value[4]) {
  Decoration& d = e.visual.decoration.mut();
  d.backdrop.tag = 1;
  // The first value decides for all four: {0, 5, 5, 5} stores zeros, as does a negative or NaN
  // first value. The tag is set to 1 either way.
  if (value[0] > 0) {
    for (int i = 0; i < 4; ++i) d.backdrop.v[i] = value[i];
  } else {
    for (float& v : d.backdrop.v) v = 0;
  }
  d.backdrop_phase = 0;
  return e;
}

El el_shadow(El e, Color color, float y, float blur) {
  // Appends, so repeated calls stack shadows instead of replacing the last one.
  e.visual.decoration.mut().shadows.push_back(Shadow{0, y, blur, 0, color, 0});
  return e;
}

El el_set_layer_effect(El e, const LayerEffect& effect) {
  e.props.mut().layer_effect = Box<LayerEffect>(effect);
  return e;
}

El el_set_path(El e, std::vector<VectorShape> shapes, float param) {
  if (shapes.empty()) {
    // Clearing must not create a decoration that was never there.
    if (e.visual.decoration.has()) e.visual.decoration.mut().path = Rc<VectorPath>();
    return e;
  }
  e.visual.decoration.mut().path = Rc<VectorPath>::make(VectorPath{std::move(shapes), param});
  return e;
}

El el_set_path_in(El e, std::vector<VectorShape> shapes, ViewBox view_box) {
  // Written as !(x > 0) so that a NaN size is caught too, which x <= 0 would let through. Such a
  // box clears the path, just as an empty shape list does.
  if (shapes.empty() || !(view_box.width > 0) || !(view_box.height > 0)) return el_set_path(std::move(e), {}, 0);
  e.visual.decoration.mut().path = Rc<VectorPath>::make(VectorPath{std::move(shapes), 0, view_box});
  return e;
}

std::vector<VectorShape> el_push_stroke(std::vector<VectorShape> shapes, Point a, Point b,
                                        float width, Color color, uint8_t cap) {
  // A zero, negative or NaN width adds nothing, and the list still comes back for the next call.
  if (width > 0) shapes.push_back(StrokedPolyline{{a, b}, width, 0, cap, color});
  return shapes;
}

}  // namespace zarn
