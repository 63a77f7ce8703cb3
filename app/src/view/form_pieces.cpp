#include "app/src/view/form_pieces.h"

#include <utility>

#include "app/src/view/el_style.h"
#include "app/src/view/palette.h"
#include "zarn/src/el/edit_display.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/secure_text.h"

namespace vantorell {

using namespace ui;

El form_label(std::string_view s) { return text(std::string(s), 12, 400, 16, pal(7)); }

El form_hint(std::string s) { return zarn::el_wrap(text(std::move(s), 12, 400, 16, pal(8)), true); }

El form_field(std::string_view label, El control) {
  // The label names a control that has no name of its own (the agent picker).
  control = zarn::el_labelled_by(std::move(control), "field-label");
  return zarn::el_children(gap(width_pct(column(), 1), 4), {key(form_label(label), "field-label"), std::move(control)});
}

El field_el(const zarn::EditState& buffer, const std::string& placeholder, std::shared_ptr<zarn::EditOwner> owner) {
  El e = zarn::text_field_single_line(zarn::text_field_el(buffer, text_style(13, 400, 20)));
  e = zarn::el_text_color(std::move(e), pal(6));
  zarn::EditState& edit = *e.props.mut().edit_state;
  edit.second_text = placeholder;
  edit.colors[0] = pal(8);
  edit.colors[1] = pal(6);
  edit.colors[2] = pal(11, 0.35f);
  edit.owner = std::move(owner);
  return e;
}

El text_input(const TextInput& in) {
  El e = field_el(in.shown, in.placeholder,
                  zarn::edit_owner<AppState>([lens = in.lens](AppState& s) { return &lens(s); }));
  e = key(flex(std::move(e), 1), in.key);
  e = zarn::el_label(std::move(e), in.label);
  if (in.autofocus) e = zarn::el_initial_focus(std::move(e), true);
  return e;
}

El text_input_box(El input) {
  // The minimum keeps the height where a column's flex would squash it.
  El box = items_center(min_height(min_width(flex(pad_x(height(row(), 34), 10), 1), 0), 34));
  box = zarn::el_border(zarn::el_fill(zarn::el_corner_radius(std::move(box), 8), pal(3)), pal(10), 1);
  return zarn::el_child(std::move(box), std::move(input));
}

El el_secure(El input) {
  if (zarn::EditState* edit = input.props.has() ? input.props.mut().edit_state.get() : nullptr) {
    if (!edit->secure) {
      edit->secure = 1;
      edit->reveal = 0;
      edit->history.reset();
    }
    const zarn::WipingString shown = zarn::secure_display_text(*edit);
    if (input.text.has()) zarn::text_content_replace_text(input.text.mut(), shown.view());
  }
  if (input.text.has()) input.text.mut().secure = 1;
  return input;
}

}  // namespace vantorell
