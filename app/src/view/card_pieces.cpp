/*
 * Supplies the frame, rows, button and switch from which the cards are assembled, so they share
 * sizes and colours. A caller starts with the frame, adds a header row and then any list rows as
 * children. The pieces keep no state: keys, texts and the busy flag come in as arguments, and
 * presses reach the application only through handlers the caller provides.
 */
#include "app/src/view/card_pieces.h"

#include <utility>

#include "app/src/view/el_style.h"
#include "app/src/view/palette.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

El card_frame(std::string k) {
  El e = key(width_pct(column(), 1), std::move(k));
  e = zarn::el_corner_radius(std::move(e), 10);
  return zarn::el_border(zarn::el_fill(std::move(e), pal(1)), pal(9), 1);
}

El icon_tile(const zarn::IconDesc* icon) {
  El tile = center(size(row(), 32, 32));
  tile = zarn::el_fill(zarn::el_corner_radius(std::move(tile), 8), pal(2));
  return zarn::el_child(std::move(tile), zarn::el_text_color(zarn::icon_el(icon, 15), pal(7)));
}

// The optional leading element sits before the detail text, inside the second line rather than
// beside the title. The trailing element is required, so a caller with nothing to show there
// passes empty().
El card_header_row(std::string k, const zarn::IconDesc* icon, std::string title, std::string detail_key,
                   std::string detail, std::optional<El> leading, El trailing) {
  El detail_line = items_center(gap(width_pct(row(), 1), 6));
  detail_line = zarn::el_child(std::move(detail_line), std::move(leading));
  detail_line = zarn::el_child(std::move(detail_line),
                               key(truncated(text(std::move(detail), 12, 400, 16, pal(8))), std::move(detail_key)));
  El titles = min_width(flex(column(), 1), 0);
  titles = zarn::el_children(std::move(titles), {truncated(text(std::move(title), 13, 500, 20, pal(6))),
                                                 std::move(detail_line)});
  El e = key(items_center(gap(pad_x(height(width_pct(row(), 1), 56), 12), 12)), std::move(k));
  return zarn::el_children(std::move(e), {icon_tile(icon), std::move(titles), std::move(trailing)});
}

El card_list_row(std::string k) {
  return key(items_center(gap(pad_x(height(width_pct(row(), 1), 32), 12), 8)), std::move(k));
}

// Units are cut down, not rounded: 59,999 ms is "now", 90,000 ms is "1m ago" and 7,199,999 ms is
// "1h ago".
std::string relative_time_text(uint64_t now_ms, uint64_t moment_ms) {
  // A moment later than now counts as age zero; the unsigned subtraction would otherwise wrap to a
  // huge number of days.
  const uint64_t age = moment_ms > now_ms ? 0 : now_ms - moment_ms;
  if (age < 60'000) return "now";
  if (age < 3'600'000) return std::to_string(age / 60'000) + "m ago";
  if (age < 86'400'000) return std::to_string(age / 3'600'000) + "h ago";
  return std::to_string(age / 86'400'000) + "d ago";
}

// Has no busy form: it is focusable and takes presses whenever it is shown.
El card_row_button(std::string k, std::string label, std::string caption, zarn::Handler on_press) {
  El b = key(row(), std::move(k));
  b = zarn::el_role(std::move(b), "button");
  b = zarn::el_label(std::move(b), std::move(label));
  b = zarn::el_focusable(std::move(b), true);
  b = center(pad_x(height(std::move(b), 24), 10));
  b = zarn::el_hover_fill(zarn::el_border(zarn::el_corner_radius(std::move(b), 8), pal(10), 1), pal(4));
  b = zarn::el_cursor(std::move(b), zarn::Cursor{zarn::CursorKind::Pointer});
  b = zarn::el_on_press(std::move(b), std::move(on_press));
  return zarn::el_child(std::move(b), text(std::move(caption), 12, 400, 16, pal(6)));
}

// Busy only dims the knob and removes focus. No press handler is attached here, so the caller adds
// one and leaves it out while busy.
El small_switch(std::string k, std::string label, bool on, bool busy) {
  El knob = zarn::el_fill(zarn::el_corner_radius(size(row(), 16, 16), 8), pal(busy ? 8 : 6));
  El track = key(row(), std::move(k));
  track = zarn::el_role(std::move(track), "switch");
  track = zarn::el_label(std::move(track), std::move(label));
  track = zarn::el_checked(std::move(track), on ? 1 : 0);
  track = zarn::el_focusable(std::move(track), !busy);
  track = items_center(pad_x(size(std::move(track), 38, 22), 3));
  track = zarn::el_fill(zarn::el_corner_radius(std::move(track), 11), pal(on ? 11 : 5));
  // When on, the flexible spacer takes the free width, 38 less 3 on each side and the 16 of the
  // knob, and so pushes the knob 16 to the right.
  return zarn::el_children(std::move(track), {on ? flex(row(), 1) : empty(), std::move(knob)});
}

}  // namespace vantorell
