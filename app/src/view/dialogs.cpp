#include "app/src/view/dialogs.h"

#include <string>
#include <utility>

#include "app/src/texts.h"
#include "app/src/view/connect_card.h"
#include "app/src/view/el_style.h"
#include "app/src/view/handlers.h"
#include "app/src/view/icons.h"
#include "app/src/view/list_handlers.h"
#include "app/src/view/menu_handlers.h"
#include "app/src/view/menu_rows.h"
#include "app/src/view/palette.h"
#include "app/src/view/pieces.h"
#include "app/src/view/providers/form_ops.h"
#include "app/src/view/search_match.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"

namespace vantorell {

using namespace ui;

namespace {

El button_text(const std::string& label) { return text(label, 13, 500, 20, pal(6)); }

El secondary_button(std::string k, const std::string& label, zarn::Handler on_press) {
  El e = button_frame(k, label);
  e = zarn::el_border(zarn::el_fill(std::move(e), pal(2)), pal(10), 1);
  e = zarn::el_on_press(zarn::el_hover_fill(std::move(e), pal(4)), std::move(on_press));
  return zarn::el_child(std::move(e), button_text(label));
}

El destructive_button(std::string k, const std::string& label, zarn::Handler on_press) {
  El e = zarn::el_on_press(zarn::el_fill(button_frame(k, label), pal(15)), std::move(on_press));
  return zarn::el_child(std::move(e), button_text(label));
}

El button_row(El first, El second) { return zarn::el_children(gap(row(), 8), {std::move(first), std::move(second)}); }

// Dialog text wraps at the card's inner width.
constexpr float kDialogTextWidth = 300;

}  // namespace

El unpair_dialog(const AppState&) {
  El body = wrapped(text("Agents lose access and this computer forgets its Vantorell key. Remove it in Vantorell → "
                         "Machines as well.",
                         13, 400, 20, pal(7)),
                    kDialogTextWidth);
  return dialog_frame("confirm-unpair", "Unpair this computer?", std::move(body),
                      button_row(secondary_button("cancel-unpair", "Cancel", app_handler(overlay_closed)),
                                 destructive_button("confirm-unpair-button", "Unpair", app_handler(unpair_confirmed))));
}

El about_dialog(const AppState& state) {
  // The versions and the blurb can be selected and copied together, as for a bug report.
  auto small_print = [](El e, const char* k) { return key(zarn::el_selectable(std::move(e), true), k); };
  El body = zarn::el_selection_scope(key(gap(column(), 4), "about-text"), true);
  body = zarn::el_children(
      std::move(body),
      {small_print(text("App " + std::string(state.app_version), 12, 400, 16, pal(7)), "about-app-version"),
       small_print(text("Daemon " + about_daemon_text(state), 12, 400, 16, pal(7)), "about-daemon-version"),
       height(El{}, 6),
       small_print(wrapped(text("Connects this computer to Vantorell so your Agents can use it, within the access you "
                                "allow.",
                                12, 400, 16, pal(8)),
                           kDialogTextWidth),
                   "about-blurb")});

  El site = button_frame("about-website", kProductHost);
  site = zarn::el_on_press(zarn::el_hover_fill(std::move(site), pal(4)), app_handler(about_website_pressed));
  site = zarn::el_children(std::move(site),
                           {text(std::string(kProductHost), 13, 500, 20, pal(12)),
                            zarn::el_text_color(zarn::icon_el(&kLucide_external_link, 13), pal(12))});
  return dialog_frame("about", "Vantorell Zadevid", std::move(body),
                      button_row(std::move(site), secondary_button("close-about", "Close", app_handler(overlay_closed))));
}

std::optional<El> remove_provider_dialog(const AppState& state) {
  if (!state.removal_candidate) return std::nullopt;
  const Provider* p = find_provider(state, *state.removal_candidate);
  if (!p) return std::nullopt;
  const bool builtin = is_builtin_provider(*p);
  std::string title = (builtin ? "Reset " : "Remove ") + p->displayName + "?";
  std::string body =
      builtin ? "Its name, binary, model and environment variables go back to " +
                    std::string(coding_agent_label(p->codingAgent)) + "'s defaults on this computer."
              : "Its settings, including saved sensitive values, are deleted from this computer. Threads that use it "
                "keep their history, but new turns in them fail until you add it again.";
  El text_el = wrapped(text(std::move(body), 13, 400, 20, pal(7)), kDialogTextWidth);
  return dialog_frame("confirm-remove", title, std::move(text_el),
                      button_row(secondary_button("cancel-remove", "Cancel", app_handler(remove_provider_cancelled)),
                                 destructive_button("confirm-remove-button", builtin ? "Reset" : "Remove",
                                                    app_handler(remove_provider_confirmed))));
}

El browser_picker_menu(const AppState& state) {
  El menu = menu_panel("browser-picker-menu", "browser-picker", 0, 0);
  const Status* status = connected_status(state.phase);
  if (status && status->browser) {
    const InstalledBrowser* current = browser_to_set_up(*status->browser, state.chosen_browser);
    for (const InstalledBrowser& b : status->browser->installed) {
      std::string label = b.hasExtension ? b.name + " (has the extension)" : b.name;
      const bool checked = current && current->name == b.name;
      El pick = menu_check_item("browser-pick-" + b.name, std::move(label), checked,
                                app_handler([name = b.name](AppState& s) { browser_picked(s, name); }));
      menu = zarn::el_child(std::move(menu), zarn::el_initial_focus(std::move(pick), checked));
    }
  }
  return el_add_menu_shadows(std::move(menu));
}

}  // namespace vantorell
