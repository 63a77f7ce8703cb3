#include "zarn/src/el/edit_display.h"

#include <algorithm>
#include <utility>

#include "zarn/src/edit/buffer.h"
#include "zarn/src/edit/secure_display.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/el/secure_text.h"

namespace zarn {

EditDisplay edit_display_text(const EditState& e) {
  EditDisplay out;
  out.text = secure_display_text(e);
  if (e.composition && !edit_shows_mask(e)) {
    const uint64_t start = std::min<uint64_t>(edit_selection_range(e).first, out.text.size());
    out.composition = {start, std::min<uint64_t>(start + e.composition->length, out.text.size())};
  }
  return out;
}

El text_field_el(const EditState& buffer, const TextStyle& style) {
  EditState copy = edit_state_snapshot(buffer);
  copy.line_mode = kLineMulti;
  copy.single_line = 0;
  // A secret on several lines gives away nothing of its length.
  if (copy.secure) copy.mask_mode = kMaskFixed;
  edit_normalize(copy);
  const EditDisplay shown = edit_display_text(copy);
  El e = text_from_str(shown.text.view());
  e = el_text_style(std::move(e), style);
  e = el_focusable(el_role(std::move(e), "textbox"), true);
  if (copy.secure) e.text.mut().secure = 1;
  e.props.mut().edit_state = Box<EditState>(std::move(copy));
  return e;
}

El text_field_single_line(El e) {
  EditState* edit = e.props.has() ? e.props.mut().edit_state.get() : nullptr;
  if (!edit) return e;
  edit->single_line = 1;
  edit->line_mode = kLineSingle;
  if (edit->secure && edit->mask_mode == kMaskFixed) {
    edit->mask_mode = 0;
    // The fixed mask gives way to a bullet per character; the old string is wiped.
    if (e.text.has()) text_content_replace_text(e.text.mut(), secure_display_text(*edit).view());
  }
  return e;
}

}  // namespace zarn
