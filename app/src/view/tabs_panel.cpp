/*
 * Builds the side panel from the state as a column of tab strip, search row and scrolling list.
 * tabs_panel normalises the search text once and hands the same query to the row and the list, so
 * the count and the rows are filtered alike. state.tab chooses both the row's wording and the
 * list's content: 1 means coding agents, other values sessions. Presses are passed to handlers
 * that receive the AppState, and their effect shows when the panel is built again.
 */
#include "app/src/view/tabs_panel.h"

#include <utility>
#include <vector>

#include "app/src/view/agents_tab.h"
#include "app/src/view/card_pieces.h"
#include "app/src/view/el_style.h"
#include "app/src/view/form_pieces.h"
#include "app/src/view/handlers.h"
#include "app/src/view/icons.h"
#include "app/src/view/list_handlers.h"
#include "app/src/view/palette.h"
#include "app/src/view/search_match.h"
#include "zarn/src/el/a11y_builders.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

namespace {

// The colour is a palette index, resolved with pal() when the row is built.
struct StateLook {
  const char* label;
  size_t colour;
};

StateLook session_state_look(SessionState s) {
  switch (s) {
    case SessionState::Running: return {"Running", 13};
    case SessionState::Completed: return {"Completed", 8};
    case SessionState::Failed: return {"Failed", 15};
    case SessionState::Interrupted: return {"Interrupted", 14};
    case SessionState::Idle: return {"Idle", 10};
  }
  // Reached only by a value outside the enumerators, which is then shown as idle.
  return {"Idle", 10};
}

// The button keeps no selection of its own: it compares its index with the state's tab at each
// build. Text colour, accessible state and underline all follow from that one comparison.
El tab_button(uint8_t selected, uint8_t index, std::string k, std::string label, const zarn::IconDesc& icon) {
  const bool on = selected == index;
  const zarn::Color c = pal(on ? 12 : 7);
  El tab = key(column(), std::move(k));
  tab = zarn::el_role(std::move(tab), "tab");
  // The label is copied here because the visible text further down takes it by move; in the other
  // order there would be no dependable name left to announce.
  tab = zarn::el_label(std::move(tab), label);
  tab = zarn::el_selected(zarn::el_checked(std::move(tab), on ? 1 : 0), on);
  tab = zarn::el_focusable(std::move(tab), true);
  tab = height(flex(std::move(tab), 1), 46);
  tab = pointing(zarn::el_hover_fill(std::move(tab), pal(4, 0.5f)));
  tab = zarn::el_on_press(std::move(tab), app_handler([index](AppState& s) { tab_selected(s, index); }));
  El face = center(gap(flex(width_pct(row(), 1), 1), 8));
  face = zarn::el_children(std::move(face), {zarn::el_text_color(zarn::icon_el(&icon, 15), c),
                                             text(std::move(label), 13, 500, 20, c)});
  // An unselected tab gets the underline too, only transparent, so its height of 2 is taken from
  // the 46 either way and the icon and text do not shift on selection.
  El underline = zarn::el_fill(height(width_pct(El{}, 1), 2), on ? pal(11) : zarn::Color{0, 0, 0, 0});
  return zarn::el_children(std::move(tab), {std::move(face), std::move(underline)});
}

// The indexes given here are what a press passes to tab_selected. search_row and list_area test
// for 1, so renumbering the tabs means changing them as well.
El tab_strip(const AppState& state) {
  El strip = key(width_pct(row(), 1), "tabs");
  strip = zarn::el_focus_group(zarn::el_role(std::move(strip), "tablist"), true);
  strip = zarn::el_border_sides(std::move(strip), pal(9), 0, 0, 1, 0);
  return zarn::el_children(std::move(strip),
                           {tab_button(state.tab, 0, "tab-sessions", "Sessions", kLucide_messages_square),
                            tab_button(state.tab, 1, "tab-agents", "Coding agents", kLucide_square_terminal)});
}

// The field shows the search edit state; what a key press does to it is the framework's.
El search_field(const AppState& state, const std::string& placeholder) {
  // Typing reaches the state's own buffer, which the sessions list filters by.
  static const std::shared_ptr<zarn::EditOwner> owner =
      zarn::edit_owner<AppState>([](AppState& s) { return &s.search; });
  // The owner is made on the first call and reused afterwards. That works because its function
  // captures nothing and finds the buffer in whichever AppState it is handed.
  El e = field_el(state.search, placeholder, owner);
  // Without a zero minimum a long search widens the field and pushes the count out of the row.
  e = key(min_width(flex(std::move(e), 1), 0), "search-input");
  // The placeholder doubles as the accessible name, so the name changes with the tab too.
  return zarn::el_label(std::move(e), placeholder);
}

// The number is of matches, not of all sessions: with five sessions and two matching, the text is
// "All (2)".
std::string sessions_count_text(const AppState& state, std::string_view query) {
  return "All (" + std::to_string(matching_sessions(state, query).size()) + ")";
}

El search_row(const AppState& state, std::string_view query) {
  const bool agents = state.tab == 1;
  // Without provider support list_area falls back to the plain list of kinds, and the buttons are
  // left out along with the providers.
  const bool buttons = agents && !state.providers_unsupported;
  El r = key(items_center(gap(pad(height(width_pct(row(), 1), 52), 20, buttons ? 12 : 20, 0, 0), 10)), "search");
  r = zarn::el_border_sides(std::move(r), pal(9), 0, 0, 1, 0);
  const std::string count = agents ? agents_count_text(state, query) : sessions_count_text(state, query);
  r = zarn::el_children(std::move(r),
                        {zarn::el_text_color(zarn::icon_el(&kLucide_search, 15), pal(8)),
                         search_field(state, agents ? "Search coding agents" : "Search sessions"),
                         key(text(count, 12, 400, 16, pal(7)), "count")});
  if (buttons) r = zarn::el_children(std::move(r), agents_search_buttons(state));
  return r;
}

El session_row(const AppState& state, const Session& s) {
  const StateLook look = session_state_look(s.state);
  const std::string agent = s.codingAgent ? std::string(coding_agent_label(*s.codingAgent)) : "Coding agent";
  El r = key(row(), "session-" + s.id);
  r = zarn::el_role(std::move(r), "link");
  // Reads the row out as one phrase, such as "Fix login, Failed, Codex". Apart from Running, the
  // state is otherwise given only by the dot's colour and tooltip.
  r = zarn::el_label(std::move(r), s.title + ", " + look.label + ", " + agent);
  r = zarn::el_focusable(std::move(r), true);
  r = items_center(gap(pad_x(height(width_pct(std::move(r), 1), 52), 12), 12));
  r = pointing(zarn::el_hover_fill(zarn::el_corner_radius(std::move(r), 8), pal(4)));
  // The id is copied into the handler: the press comes after this build, when the session
  // reference may no longer be valid.
  r = zarn::el_on_press(std::move(r), app_handler([id = s.id](AppState& st) { session_opened(st, id); }));

  El dot = status_dot(pal(look.colour));
  dot = zarn::el_tooltip(std::move(dot), look.label);
  // The title and the agent can be selected and copied; a plain press still opens the session.
  El texts = zarn::el_selection_scope(key(min_width(flex(column(), 1), 0), "details"), true);
  texts = zarn::el_children(std::move(texts),
                            {key(zarn::el_selectable(truncated(text(s.title, 13, 500, 20, pal(6))), true), "title"),
                             key(zarn::el_selectable(truncated(text(agent, 12, 400, 16, pal(8))), true), "agent")});
  // A running session shows its state in the place where the others show their last activity
  // relative to state.clock_ms.
  El trailing = s.state == SessionState::Running
                    ? text("Running", 12, 400, 16, pal(13))
                    : text(relative_time_text(state.clock_ms, s.lastActivityAt), 12, 400, 16, pal(8));
  return zarn::el_children(std::move(r), {std::move(dot), std::move(texts), std::move(trailing)});
}

El sessions_body(const AppState& state, std::string_view query) {
  const Status* status = connected_status(state.phase);
  // Tested before the search, so that without a connected machine the hint to pair is shown
  // whatever has been typed, never "No sessions match".
  if (!status || !status->machine)
    return empty_state("No sessions yet", "Zadevid this computer, then start a session from Vantorell.");
  const std::vector<const Session*> shown = matching_sessions(state, query);
  // An empty query keeps every session, so an empty result then means there are none. A search of
  // spaces alone is trimmed to that same empty query and gets the same message.
  if (shown.empty()) {
    if (!query.empty()) return empty_state("No sessions match", "Try another word.");
    return empty_state("No sessions yet", "Sessions your Agents and you start on this computer show here.");
  }
  std::vector<El> rows;
  rows.reserve(shown.size());
  for (const Session* s : shown) rows.push_back(session_row(state, *s));
  return zarn::el_children(gap(width_pct(column(), 1), 2), std::move(rows));
}

El list_area(const AppState& state, std::string_view query) {
  El body;
  if (state.tab == 1)
    body = state.providers_unsupported ? agent_kind_list(state, query) : coding_agents_body(state, query);
  else
    body = sessions_body(state, query);
  // The padding sits on a column inside the scrolling one, so it moves with the rows.
  El inner = zarn::el_child(pad(width_pct(column(), 1), 8, 8, 8, 8), std::move(body));
  // The zero minimum height lets the list shrink to the room left in the panel and scroll;
  // otherwise a long list could grow past it.
  El list = key(min_height(flex(width_pct(column(), 1), 1), 0), "list");
  list = zarn::el_scroll(std::move(list), 0, 0, 2, 3);
  return zarn::el_child(std::move(list), std::move(inner));
}

}  // namespace

// Stays outside the unnamed namespace because the header offers it to the other tab's code.
El empty_state(std::string title, std::string body) {
  El e = key(items_center(gap(pad(width_pct(column(), 1), 24, 24, 56, 0), 6)), "empty");
  return zarn::el_children(std::move(e), {text(std::move(title), 13, 500, 20, pal(7)),
                                          wrapped_centred(text(std::move(body), 12, 400, 16, pal(8)), 300)});
}

El tabs_panel(const AppState& state) {
  // Held in a local because the builders below take the query as a view.
  const std::string query = search_query(state.search.text.view());
  El panel = key(height_pct(width_pct(column(), 1), 1), "lists");
  // The clip has the same radius as the corners, so square content such as a tab's hover fill does
  // not paint over the rounding.
  panel = zarn::el_clip_radius(zarn::el_corner_radius(std::move(panel), 10), 10);
  panel = zarn::el_border(zarn::el_fill(std::move(panel), pal(1)), pal(9), 1);
  return zarn::el_children(std::move(panel), {tab_strip(state), search_row(state, query), list_area(state, query)});
}

}  // namespace vantorell
