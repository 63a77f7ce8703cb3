/*
 * Chooses between two forms of one card from the connection phase: while browser_card_step yields
 * a step, the card explains it and offers its button; once there is none, the card shows the
 * switch and the lent tabs. Both forms share the frame, header row and keys from the card pieces,
 * so the card keeps its identity when it changes form. Controls leave out their press handlers
 * while their busy flag is set, and a press otherwise goes to the handlers that act on AppState.
 */
#include "app/src/view/browser_card.h"

#include <utility>

#include "app/src/texts.h"
#include "app/src/view/card_pieces.h"
#include "app/src/view/el_style.h"
#include "app/src/view/handlers.h"
#include "app/src/view/icons.h"
#include "app/src/view/palette.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

namespace {

constexpr const char* kPermissionsNote = "It can control pages you let it use (debugger and all-site access).";

// The action text serves as both caption and accessible label. While busy the button is returned
// early, still drawn and labelled but without hover, pointer or press handler.
El step_button(const AppState& state, const std::string& action) {
  const bool busy = state.browser_setup_busy;
  El b = key(row(), "browser-step");
  b = zarn::el_role(std::move(b), "button");
  b = zarn::el_label_str(std::move(b), action);
  b = zarn::el_focusable(std::move(b), !busy);
  b = center(pad_x(height(std::move(b), 24), 10));
  b = zarn::el_border(zarn::el_corner_radius(std::move(b), 8), pal(10), 1);
  b = zarn::el_child(std::move(b), text(action, 12, 400, 16, pal(busy ? 8 : 6)));
  if (busy) return b;
  b = zarn::el_hover_fill(std::move(b), pal(4));
  b = zarn::el_cursor(std::move(b), zarn::Cursor{zarn::CursorKind::Pointer});
  return zarn::el_on_press(std::move(b), app_handler(browser_step_pressed));
}

// Pressing this only toggles the picker; the set-up itself starts from the step button beside it.
// The minimum width of zero lets a long browser name be cut short instead of widening the row.
El picker_trigger(const InstalledBrowser& chosen) {
  El t = key(row(), "browser-picker");
  t = zarn::el_role(std::move(t), "button");
  t = zarn::el_label(std::move(t), "Set up in " + chosen.name + ". Choose another browser");
  t = zarn::el_focusable(std::move(t), true);
  t = items_center(gap(pad_x(height(min_width(std::move(t), 0), 24), 8), 4));
  t = zarn::el_hover_fill(zarn::el_corner_radius(std::move(t), 8), pal(4));
  t = zarn::el_cursor(std::move(t), zarn::Cursor{zarn::CursorKind::Pointer});
  t = zarn::el_on_press(std::move(t), app_handler(browser_picker_toggled));
  return zarn::el_children(std::move(t), {truncated(text(chosen.name, 12, 400, 16, pal(7))),
                                          zarn::el_text_color(zarn::icon_el(&kLucide_chevron_down, 13), pal(8))});
}

// Detail, actions and permissions note are each optional. They are gathered first so that a step
// with none of them returns just the header, without an empty padded body below it.
El setup_card(const AppState& state, const Browser& browser, const BrowserStep& step) {
  std::optional<El> leading;
  // This dot follows the step's own busy flag, while the button is disabled by browser_setup_busy
  // in the state; the two are separate values.
  if (step.busy) leading = dot(pal(14));
  El header = card_header_row("browser", &kLucide_globe, "Browser", "browser-detail", step.title, std::move(leading),
                              empty());
  std::vector<El> parts;
  if (step.detail)
    parts.push_back(key(zarn::el_wrap(text(*step.detail, 12, 400, 16, pal(step.is_error ? 14 : 8)), true),
                        "browser-message"));
  if (step.action != BrowserAction::Nothing && step.button_label) {
    El actions = items_center(gap(width_pct(row(), 1), 8));
    actions = zarn::el_child(std::move(actions), step_button(state, *step.button_label));
    // With fewer than two installed browsers there is nothing to choose between, so the picker is
    // left out even when the step allows a choice.
    if (step.offers_browser_choice && browser.installed.size() >= 2)
      actions = zarn::el_child(std::move(actions), picker_trigger(*browser_to_set_up(browser, state.chosen_browser)));
    parts.push_back(std::move(actions));
  }
  if (step.shows_permissions_note)
    parts.push_back(key(zarn::el_wrap(text(kPermissionsNote, 12, 400, 16, pal(8)), true), "browser-permissions"));

  El card = zarn::el_child(card_frame("browser-card"), std::move(header));
  if (parts.empty()) return card;
  El body = gap(pad(width_pct(column(), 1), 12, 12, 0, 10), 8);
  return zarn::el_child(std::move(card), zarn::el_children(std::move(body), std::move(parts)));
}

// A tab without an agent name counts as lent by the user, and a tab without a title shows its URL.
// A tab titled "Docs" with no agent reads "Lent by you · Docs".
El tab_row(const BrowserTab& tab) {
  const std::string who = tab.agentName.value_or("Lent by you");
  const std::string& shown = tab.title.empty() ? tab.url : tab.title;
  const bool waiting = tab.waitingOnYou.has_value();
  El r = card_list_row("browser-tab-" + tab.tab);
  r = zarn::el_label(std::move(r), waiting ? who + ": " + shown + ". Waiting on you: " + *tab.waitingOnYou
                                           : who + ": " + shown);
  // The visible line does not say what the tab is waiting for, so the tooltip and the accessible
  // label carry that text.
  if (waiting) r = zarn::el_tooltip(zarn::el_fill(std::move(r), pal(14, 0.12f)), *tab.waitingOnYou);
  El label = truncated(flex(text(who + " · " + shown, 12, 400, 16, pal(waiting ? 6 : 7)), 1));
  // The handler runs on a later press, when the tab reference may no longer be valid, so it
  // captures its own copy of the id.
  const std::string id = tab.tab;
  El close = card_row_button("browser-close-" + id, "Close this tab", "Close",
                             app_handler([id](AppState& s) { browser_tab_close_pressed(s, id); }));
  return zarn::el_children(std::move(r), {dot(pal(waiting ? 14 : 13)), std::move(label), std::move(close)});
}

// The switch comes without behaviour from small_switch; pointer and press handler are added here
// only when no change is in progress.
El ready_card(const AppState& state, const Browser& browser) {
  El toggle = small_switch("browser-toggle", "Browser", browser.enabled, state.browser_busy);
  if (!state.browser_busy) {
    toggle = zarn::el_cursor(std::move(toggle), zarn::Cursor{zarn::CursorKind::Pointer});
    toggle = zarn::el_on_press(std::move(toggle), app_handler(browser_switch_toggled));
  }
  El card = zarn::el_child(card_frame("browser-card"),
                           card_header_row("browser", &kLucide_globe, "Browser", "browser-detail",
                                           browser_ready_detail(browser), std::nullopt, std::move(toggle)));
  // Tabs are listed only while the switch is on, even if the record still holds some. The closing
  // padding belongs to the list, so a card of just a header returns without it.
  if (!browser.enabled || browser.tabs.empty()) return card;
  for (const BrowserTab& tab : browser.tabs) card = zarn::el_child(std::move(card), tab_row(tab));
  return pad(std::move(card), 0, 0, 0, 6);
}

}  // namespace

// The tests run in order: off hides the tab count, and no connected browser ends the text before
// tabs are considered. Browsers A and B with three tabs give "On · A, B · 3 tabs"; switched off,
// the same record gives "Off · A, B".
std::string browser_ready_detail(const Browser& b) {
  std::string names;
  for (const BrowserIdentity& id : b.browsers) names += (names.empty() ? "" : ", ") + id.name;
  if (!b.enabled) return b.browsers.empty() ? "Off" : "Off · " + names;
  if (b.browsers.empty()) return "On, no browser connected";
  if (b.tabs.empty()) return "On · " + names;
  if (b.tabs.size() == 1) return "On · " + names + " · 1 tab";
  return "On · " + names + " · " + std::to_string(b.tabs.size()) + " tabs";
}

// The browser record is checked before the step because both forms of the card dereference it.
std::optional<El> browser_card(const AppState& state) {
  const Status* status = connected_status(state.phase);
  if (!status || !status->browser) return std::nullopt;
  if (auto step = browser_card_step(state.phase)) return setup_card(state, *status->browser, *step);
  return ready_card(state, *status->browser);
}

}  // namespace vantorell
