/*
 * Stacks up to three things in one column: the cards that terminal_card and browser_card return, a
 * pressable row showing the access mode, and the daemon's version. The cards get a scroller of
 * their own while the row and the version line stay outside it, so a long list of cards scrolls
 * without carrying those two away. Without a connection the status pointer is null, so the row
 * falls back to general wording and the version line is left out.
 */
#include "app/src/view/access_section.h"

#include <utility>

#include "app/src/view/browser_card.h"
#include "app/src/view/card_pieces.h"
#include "app/src/view/el_style.h"
#include "app/src/view/handlers.h"
#include "app/src/view/icons.h"
#include "app/src/view/palette.h"
#include "app/src/view/terminal_card.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

namespace {

struct AccessTexts {
  const char* title;
  const char* value;
};

// Tests from the least known to the most, and each test guards the dereference in the next: no
// status or machine, then a machine whose access mode is absent, then the mode itself. A mode
// other than FullAccess reads as "Read-only".
AccessTexts access_texts(const Status* status) {
  if (!status || !status->machine) return {"Read-only by default", "Grant Full access per Machine in Vantorell"};
  if (!status->machine->accessMode) return {"Access", "Known once connected"};
  return {"Access", *status->machine->accessMode == AccessMode::FullAccess ? "Full access" : "Read-only"};
}

El access_row(const Status* status) {
  const AccessTexts t = access_texts(status);
  El titles = min_width(flex(column(), 1), 0);
  titles = zarn::el_children(std::move(titles), {truncated(text(t.title, 13, 500, 20, pal(6))),
                                                 truncated(text(t.value, 12, 400, 16, pal(8)))});
  El e = key(row(), "access");
  e = zarn::el_role(std::move(e), "button");
  // Spoken as one sentence, for example "Access: Full access. Open in Vantorell", so the row makes
  // sense without its two separate text lines.
  e = zarn::el_label(std::move(e), std::string(t.title) + ": " + t.value + ". Open in Vantorell");
  e = zarn::el_focusable(std::move(e), true);
  e = items_center(gap(pad_x(height(width_pct(std::move(e), 1), 56), 12), 12));
  e = zarn::el_border(zarn::el_fill(zarn::el_corner_radius(std::move(e), 10), pal(1)), pal(9), 1);
  e = zarn::el_hover_fill(std::move(e), pal(4));
  e = zarn::el_cursor(std::move(e), zarn::Cursor{zarn::CursorKind::Pointer});
  e = zarn::el_on_press(std::move(e), app_handler(web_page_pressed));
  return zarn::el_children(std::move(e), {icon_tile(&kLucide_shield), std::move(titles),
                                          zarn::el_text_color(zarn::icon_el(&kLucide_chevron_right, 15), pal(8))});
}

}  // namespace

El access_section(const AppState& state) {
  std::vector<El> cards;
  if (auto t = terminal_card(state)) cards.push_back(std::move(*t));
  if (auto b = browser_card(state)) cards.push_back(std::move(*b));

  const Status* status = connected_status(state.phase);
  El section = gap(min_height(min_width(shrink(width_pct(column(), 1), 1), 0), 0), 8);
  // With neither card present no scroller is built, and the access row comes first in the section.
  if (!cards.empty()) {
    El inner = gap(min_width(width_pct(column(), 1), 0), 8);
    El scroller = key(min_height(min_width(shrink(width_pct(column(), 1), 1), 0), 0), "switch-cards");
    // The column follows its end as its cards grow. While the pairing block above takes its room
    // it keeps what it showed instead of following the end up, so the first card's title stays
    // in view under the block rather than slipping under it.
    const bool pairing = status && status->state == StatusState::Pairing;
    scroller = zarn::el_scroll(std::move(scroller), pairing ? 0 : 1, 0, 2, 3);
    section = zarn::el_child(std::move(section),
                             zarn::el_child(std::move(scroller), zarn::el_children(std::move(inner), std::move(cards))));
  }
  section = zarn::el_child(std::move(section), access_row(status));
  if (status) {
    El version = center(width_pct(row(), 1));
    version = zarn::el_child(std::move(version),
                             key(text("daemon " + status->daemonVersion, 12, 400, 16, pal(8)), "daemon-version"));
    section = zarn::el_child(std::move(section), std::move(version));
  }
  return section;
}

}  // namespace vantorell
