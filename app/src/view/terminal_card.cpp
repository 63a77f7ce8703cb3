/*
 * Builds the terminal card: a header with an on/off switch and, under it, a row for each open
 * terminal with a button to end it. terminal_card picks the terminal record out of the connected
 * status, and the two text functions turn it into wording. Presses go to handlers on the AppState,
 * and their effect shows when the card is built again.
 */
#include "app/src/view/terminal_card.h"

#include <utility>

#include "app/src/view/card_pieces.h"
#include "app/src/view/el_style.h"
#include "app/src/view/handlers.h"
#include "app/src/view/icons.h"
#include "app/src/view/palette.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

// The order of the tests sets the priority: a disabled terminal reads "Off" even when it holds an
// error, and an error is shown only while it is not running. Two connections give "On · 2 open".
std::string terminal_detail(const Terminal& t) {
  if (!t.enabled) return "Off";
  if (!t.running) return t.error ? *t.error : "Starting…";
  if (t.connections.empty()) return "On, none open";
  return "On · " + std::to_string(t.connections.size()) + " open";
}

const char* terminal_connection_label(const TerminalConnection& c) {
  if (!c.path) return "Connecting";
  return c.relayed() ? "Relayed" : "Direct";
}

namespace {

El connection_row(const AppState& state, const TerminalConnection& c) {
  const std::string& id = c.terminalSessionId;
  El label = text(std::string(terminal_connection_label(c)) + " · " + relative_time_text(state.clock_ms, c.openedAt),
                  12, 400, 16, pal(7));
  // The label takes the free width and is cut short when too long, which leaves room for the
  // button.
  label = truncated(flex(std::move(label), 1));
  // The handler holds its own copy of the id, as the connection may have left the state by the
  // time of the press.
  El end = card_row_button("terminal-end-" + id, "End this terminal", "End",
                      app_handler([id](AppState& s) { terminal_end_pressed(s, id); }));
  return zarn::el_children(card_list_row("terminal-connection-" + id), {dot(pal(13)), std::move(label), std::move(end)});
}

}  // namespace

std::optional<El> terminal_card(const AppState& state) {
  const Status* status = connected_status(state.phase);
  if (!status || !status->terminal) return std::nullopt;
  const Terminal& t = *status->terminal;

  El toggle = small_switch("terminal-toggle", "Terminal", t.enabled, state.terminal_busy);
  // While terminal_busy is set, no press handler is attached here, so another press does not
  // toggle again.
  if (!state.terminal_busy) {
    toggle = zarn::el_cursor(std::move(toggle), zarn::Cursor{zarn::CursorKind::Pointer});
    toggle = zarn::el_on_press(std::move(toggle), app_handler(terminal_switch_toggled));
  }
  El card = card_frame("terminal-card");
  card = zarn::el_child(std::move(card), card_header_row("terminal", &kLucide_square_terminal, "Terminal",
                                                         "terminal-detail", terminal_detail(t), std::nullopt,
                                                         std::move(toggle)));
  for (const TerminalConnection& c : t.connections) card = zarn::el_child(std::move(card), connection_row(state, c));
  // The extra 6 goes under the last row; a card with the header alone does not get it.
  if (!t.connections.empty()) card = pad(std::move(card), 0, 0, 0, 6);
  return card;
}

}  // namespace vantorell
