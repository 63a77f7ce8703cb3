#pragma once
// A pop-up menu as a handler asks for it: its items, where it opens, and what runs with the
// answer. The menus' own state and their running live with the pop-up room.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn/src/el/spellcheck.h"
#include "zarn/src/el/visual.h"

namespace zarn {

struct Cx;

// A key equivalent as the item shows it ("Ctrl+Shift+K") and as the tools name it
// ("ctrl+shift+k"); shortcuts/popup_shortcut.h makes one from a chord.
struct PopupKeyEquivalent {
  std::string display;
  std::string trigger;
};

struct PopupItem {
  enum class Kind : uint8_t { Action = 0, Separator = 1, Submenu = 2 };
  Kind kind = Kind::Action;
  std::string id;
  std::string title;
  bool enabled = true;
  bool checked = false;
  std::optional<PopupKeyEquivalent> shortcut;  // shown at the row's end
  std::optional<std::string> symbol;  // a short mark drawn before the title
  std::vector<PopupItem> items;  // a submenu's
};

PopupItem popup_action(std::string id, std::string title, bool enabled = true, bool checked = false);
// The same item showing its symbol.
PopupItem popup_with_symbol(PopupItem item, std::string symbol);
PopupItem popup_separator();
PopupItem popup_submenu(std::string title, std::vector<PopupItem> items, bool enabled = true);

// Where a menu opens: a point in the window (logical pixels), or below an element named by its
// key ("row" matches an element keyed so; "list/row" matches key paths equal to or ending so).
using PopupAnchor = std::variant<Point, std::string>;

// A text field's own menu carries the field it acts on; its actions run when it is answered.
struct FieldMenuContext {
  std::string field_key;
  std::shared_ptr<const SpellcheckSetting> spellcheck;  // the field's or its nearest ancestor's
};

struct PopupMenuRequest {
  std::vector<PopupItem> items;
  std::optional<std::string> selected;  // the current choice: the menu opens with it highlighted
  PopupAnchor anchor = Point{};
  std::optional<FieldMenuContext> field;
  // The chosen item's id, or none when the menu was cancelled.
  std::function<void(Cx&, const std::optional<std::string>& chosen)> on_result;
};

}  // namespace zarn
