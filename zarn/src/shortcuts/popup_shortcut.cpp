/*
 * Joins the key-cap parts with plus signs, giving "Ctrl+Shift+K" for display next to the trigger
 * text "ctrl+shift+k".
 */
#include "zarn/src/shortcuts/popup_shortcut.h"

#include <utility>

namespace zarn {

PopupItem popup_with_shortcut(PopupItem item, Shortcut shortcut) {
  std::string display;
  for (const std::string& part : shortcut_display_text(shortcut)) display += (display.empty() ? "" : "+") + part;
  item.shortcut = PopupKeyEquivalent{std::move(display), shortcut_trigger_text(shortcut)};
  return item;
}

}  // namespace zarn
