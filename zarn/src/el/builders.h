#pragma once
// Element constructors and builders. Each builder takes an El by value, changes one thing and
// returns it, so that a view writes one expression per element.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn/src/el/el.h"
#include "zarn/src/el/scroll_props.h"
#include "zarn/src/el/tooltip_style.h"
#include "zarn/src/text/icon.h"

namespace zarn {

El text_from_string(std::string text);
El text_from_str(std::string_view text);
El icon_el(const IconDesc* icon, float size);

// A parent passed as a temporary is filled in place and moved out once: every view hands its
// parents over this way, and a parent taken by value cost a second move and destructor.
El el_child(El&& parent, std::optional<El> child);
// The same for a child passed as a temporary: it goes into the children without passing through
// an optional, which cost another move and destructor.
El el_child(El&& parent, El&& child);
El el_child(const El& parent, std::optional<El> child);
El el_children(El&& parent, std::vector<El> children);
El el_children(const El& parent, std::vector<El> children);
// The children of a braced list are moved in: as an initializer list, each one was copied.
El el_children_moved(El&& parent, std::span<El> children);
template <size_t N>
El el_children(El&& parent, El (&&children)[N]) {
  return el_children_moved(std::move(parent), children);
}
template <size_t N>
El el_children(const El& parent, El (&&children)[N]) {
  return el_children_moved(El(parent), children);
}

El el_label(El e, std::string label);
El el_label_str(El e, std::string_view label);
El el_tooltip(El e, std::string_view text);
El el_tooltip_string(El e, std::string text);
// On the root: the window's tooltip timing (delay, reshow window, fades).
El el_tooltip_timing(El e, TooltipStyle style);
// `name` must outlive the element (a static text): custom roles keep it by reference.
El el_role(El e, std::string_view name);
El el_checked(El e, uint8_t state);
El el_focusable(El e, bool focusable);
// The element a modal takes focus on when it opens (else its first field or tab stop), and the
// stop that stands for its focus group.
El el_initial_focus(El e, bool on);
// Enter without modifiers presses this element (the last shown one that has it) unless the
// focused element takes Enter itself.
El el_default_action(El e, bool on);
// A value element (a slider, a stepper): arrows and page keys step it, Home and End (when
// `bounds` is given) set it to a bound.
El el_value_steps(El e, ValueStepFn step, std::optional<ValueBoundsFn> bounds = std::nullopt);
// On a focus group: moving focus among its items also presses the new item.
El el_selection_follows_focus(El e, bool on);
El el_disabled(El e, bool disabled);
El el_caption_marker(El e);
El el_scroll(El e, uint8_t mode, uint8_t axis, uint8_t overflow_x, uint8_t overflow_y);
// On a scroll viewport: fade the content toward the edges it lies beyond.
El el_scroll_fade(El e, ScrollFadeSetting setting);
// Keep the element at an edge of its viewport while its parent's content box allows.
El el_sticky(El e, StickySetting setting);
El el_truncate(El e, uint8_t position);
El el_set_handler_option(El e, HandlerOption option);
El el_corner_radius(El e, float radius);
El el_set_visual_f32(El e, const float value[4]);
El el_shadow(El e, Color color, float y, float blur);
El el_set_layer_effect(El e, const LayerEffect& effect);
El el_set_path(El e, std::vector<VectorShape> shapes, float param);
// A drawing in its own units (`view_box`), stretched over the element's box on each axis.
El el_set_path_in(El e, std::vector<VectorShape> shapes, ViewBox view_box);
std::vector<VectorShape> el_push_stroke(std::vector<VectorShape> shapes, Point a, Point b,
                                        float width, Color color, uint8_t cap);

// Process-wide icon hooks the application may install.
using IconSizeMap = std::function<float(float)>;
void icon_hooks_set(std::optional<IconOverride> override_hook, std::optional<IconSizeMap> size_map);

}  // namespace zarn
