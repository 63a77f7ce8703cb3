#include "app/src/view/root_view.h"

#include <utility>
#include <vector>

#include "app/src/view/connect_card.h"
#include "app/src/view/dialogs.h"
#include "app/src/view/header.h"
#include "app/src/view/el_style.h"
#include "app/src/view/palette.h"
#include "app/src/view/providers/editor.h"
#include "app/src/view/tabs_panel.h"
#include "zarn/src/el/builders.h"
#include "zarn/src/el/look_builders.h"
#include "zarn/src/runtime/input/tooltip.h"

namespace vantorell {

using namespace ui;

namespace {

// Tooltips wait the usual half second, fade in and out briefly, and a neighbour's shows at once
// right after one hid.
constexpr zarn::TooltipStyle kTooltipTiming{std::nullopt, 0.5, 0.15, 0.1};

// The overlays the root view itself appends; the header appends the two menus it opens.
void append_overlay(const AppState& state, std::vector<El>& overlays) {
  switch (static_cast<Overlay>(state.overlay)) {
    case Overlay::ConfirmUnpair: overlays.push_back(unpair_dialog(state)); break;
    case Overlay::About: overlays.push_back(about_dialog(state)); break;
    case Overlay::ProviderEditor: overlays.push_back(provider_editor(state)); break;
    case Overlay::BrowserPicker: overlays.push_back(browser_picker_menu(state)); break;
    case Overlay::ConfirmProviderRemoval:
      // A removal whose provider is gone shows nothing, yet keeps its place.
      if (auto dialog = remove_provider_dialog(state)) overlays.push_back(std::move(*dialog));
      else overlays.push_back(empty());
      break;
    default: break;
  }
}

}  // namespace

El app_view(const AppState& state) {
  std::vector<El> overlays;
  El header = header_view(state, overlays);

  El side = pad(min_width(height_pct(flex(column(), 1), 1), 0), 0, 16, 0, 16);
  side = zarn::el_child(std::move(side), tabs_panel(state));
  El body = min_height(flex(width_pct(row(), 1), 1), 0);
  body = zarn::el_children(std::move(body), {connect_card(state), std::move(side)});

  El window = key(height_pct(width_pct(column(), 1), 1), "window");
  window = zarn::el_children(zarn::el_fill(std::move(window), pal(0)), {std::move(header), std::move(body)});

  append_overlay(state, overlays);
  El root = key(height_pct(width_pct(row(), 1), 1), "root");
  // Every pressable control is a Tab stop, and Enter presses the focused one as Space does.
  root.props.mut().full_keyboard_access = 1;
  root = zarn::el_tooltip_timing(std::move(root), kTooltipTiming);
  root = zarn::el_child(std::move(root), std::move(window));
  return zarn::el_children(std::move(root), std::move(overlays));
}

}  // namespace vantorell
