/*
 * Builds the element tree for one provider in the list, from left to right: state dot, name with
 * detail, switch, remove button. The row keeps no state; it is drawn from the provider and from
 * whether a change is in flight. Presses go to handlers that receive the provider's id, and the
 * same id makes up the element keys.
 */
#include "app/src/view/providers/provider_row.h"

#include <utility>

#include "app/src/view/el_style.h"
#include "app/src/view/handlers.h"
#include "app/src/view/icons.h"
#include "app/src/view/list_handlers.h"
#include "app/src/view/palette.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

namespace {

// Palette index for the dot. The last one covers the same remaining case that `provider_detail`
// words as "Disabled".
size_t detection_colour(const Detection& d) {
  if (std::holds_alternative<Detection::Ready>(d.v)) return 13;
  if (std::holds_alternative<Detection::Unavailable>(d.v)) return 14;
  return 10;
}

// Brings its own leading separator, so it can be appended to the detail as it is, and no variables
// add nothing.
std::string variables_suffix(size_t n) {
  if (n == 0) return {};
  if (n == 1) return " · 1 variable";
  return " · " + std::to_string(n) + " variables";
}

El enable_switch(bool busy, const Provider& p) {
  El track = key(row(), "enable-" + p.id);
  track = zarn::el_role(std::move(track), "switch");
  track = zarn::el_label(std::move(track), p.displayName + " enabled");
  track = zarn::el_checked(std::move(track), p.enabled ? 1 : 0);
  // A busy switch cannot take focus and, below, gets no press handler, but it still shows whether
  // the provider is enabled.
  track = zarn::el_focusable(std::move(track), !busy);
  track = items_center(pad_x(size(std::move(track), 36, 20), 3));
  track = zarn::el_fill(zarn::el_corner_radius(std::move(track), 10), pal(p.enabled ? 11 : 5));
  if (!busy)
    track = pointing(zarn::el_on_press(
        std::move(track), app_handler([id = p.id](AppState& s) { provider_switch_toggled(s, id); })));
  El knob = zarn::el_fill(zarn::el_corner_radius(size(row(), 14, 14), 7), pal(busy ? 8 : 6));
  // The knob's place comes from a spacer: the track is 36 wide with 3 of padding at each side,
  // leaving 30, so an enabled switch puts 16 of space before the 14 wide knob.
  return zarn::el_children(std::move(track), {p.enabled ? flex(row(), 1) : empty(), std::move(knob)});
}

}  // namespace

std::string provider_detail(const Provider& p) {
  if (const auto* r = std::get_if<Detection::Ready>(&p.detection.v)) return "Ready · " + r->version;
  if (const auto* u = std::get_if<Detection::Unavailable>(&p.detection.v)) return u->reason;
  return "Disabled";
}

El provider_row(const std::optional<std::string>& in_flight, const Provider& p) {
  // Used three times, as tooltip, in the spoken label and in the second line, so they agree.
  const std::string detail = provider_detail(p);
  El r = key(items_center(gap(pad(height(width_pct(row(), 1), 52), 12, 6, 0, 0), 12)), "provider-" + p.id);
  r = zarn::el_hover_fill(zarn::el_corner_radius(std::move(r), 8), pal(4));

  El dot = status_dot(pal(detection_colour(p.detection)));
  dot = zarn::el_tooltip_string(std::move(dot), detail);

  // The minimum width of 0 lets the column become narrower than its text, so long names are
  // truncated instead of pushing the controls aside.
  El name = key(min_width(flex(column(), 1), 0), "edit-" + p.id);
  name = zarn::el_role(std::move(name), "button");
  name = zarn::el_label(std::move(name), "Edit " + p.displayName + ", " + detail);
  name = pointing(zarn::el_focusable(std::move(name), true));
  name = zarn::el_on_press(std::move(name),
                           app_handler([id = p.id](AppState& s) { edit_provider_pressed(s, id); }));
  name = zarn::el_children(std::move(name),
                           {truncated(text(p.displayName, 13, 500, 20, pal(p.enabled ? 6 : 8))),
                            truncated(text(detail + variables_suffix(p.environment.size()), 12, 400, 16, pal(8)))});

  // One text serves as label and tooltip, since the button itself shows just an icon.
  const std::string label = (is_builtin_provider(p) ? "Reset " : "Remove ") + p.displayName;
  El remove = key(row(), "remove-" + p.id);
  remove = zarn::el_role(std::move(remove), "button");
  remove = zarn::el_label(std::move(remove), label);
  remove = zarn::el_tooltip_string(std::move(remove), label);
  remove = zarn::el_focusable(std::move(remove), true);
  remove = center(size(std::move(remove), 28, 28));
  remove = pointing(zarn::el_hover_fill(zarn::el_corner_radius(std::move(remove), 8), pal(5)));
  remove = zarn::el_on_press(std::move(remove),
                             app_handler([id = p.id](AppState& s) { remove_provider_pressed(s, id); }));
  remove = zarn::el_child(std::move(remove), zarn::el_text_color(zarn::icon_el(&kLucide_trash_2, 14), pal(8)));

  // Whether a change is in flight is all that matters here, not whose it is, so one pending change
  // holds the switch in every row.
  return zarn::el_children(std::move(r), {std::move(dot), std::move(name), enable_switch(in_flight.has_value(), p),
                                          std::move(remove)});
}

}  // namespace vantorell
