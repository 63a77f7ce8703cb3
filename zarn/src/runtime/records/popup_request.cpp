/*
 * Builds the rows of a pop-up menu as plain values, which nest by passing finished items to a
 * submenu. Fields a builder does not set keep the defaults of PopupItem, so a separator stays
 * enabled with an empty id.
 */
#include "zarn/src/runtime/records/popup_request.h"

#include <utility>

namespace zarn {

PopupItem popup_action(std::string id, std::string title, bool enabled, bool checked) {
  PopupItem i;
  i.id = std::move(id);
  i.title = std::move(title);
  i.enabled = enabled;
  i.checked = checked;
  return i;
}

// Takes the item by value, so it can wrap a builder call directly and leaves a caller's named item
// unchanged.
PopupItem popup_with_symbol(PopupItem item, std::string symbol) {
  item.symbol = std::move(symbol);
  return item;
}

PopupItem popup_separator() {
  PopupItem i;
  i.kind = PopupItem::Kind::Separator;
  return i;
}

PopupItem popup_submenu(std::string title, std::vector<PopupItem> items, bool enabled) {
  PopupItem i;
  i.kind = PopupItem::Kind::Submenu;
  i.title = std::move(title);
  i.items = std::move(items);
  i.enabled = enabled;
  return i;
}

}  // namespace zarn
