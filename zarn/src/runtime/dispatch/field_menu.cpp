/*
 * Finds the field a key names, focuses it, reads its selection and caret, and queues a pop-up
 * request in the caller's effects. Nothing opens here: the request leaves through `cx` once its
 * items, anchor and field context are filled in. Focus moves before the field is read, so the
 * items describe the field as the move left it.
 */
#include "zarn/src/runtime/dispatch/field_menu.h"

#include <memory>
#include <utility>

#include "zarn/src/runtime/dispatch/field_edit.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/input/menu_roles.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/elements/spelling_ranges.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/records/trace_log.h"
#include "zarn/src/runtime/popup/popup_menu.h"

namespace zarn {

namespace {

// The setting of the field or of its nearest ancestor that carries one.
std::shared_ptr<const SpellcheckSetting> spellcheck_of(const InputTables& t, uint32_t field) {
  for (std::optional<uint32_t> e = field; e; e = element_parent(t, *e))
    if (const auto& s = record_handlers(t.elements[*e]).spellcheck) return s;
  // Null leaves the menu without its spelling toggle.
  return nullptr;
}

}  // namespace

bool field_menu_build(const InputView& iv, const InputTables& t, const std::string& key, std::optional<Point> caret_at, Point at,
                      Cx& cx) {
  const std::optional<uint32_t> e = element_index_for_key(t, key);
  if (!e || !field_takes_edits(t, *e)) return false;
  const std::string* focused = focused_key(iv.input.focus);
  // A field that already has focus skips the move, so a focus ring that is showing isn't turned
  // off by the false passed here.
  if (!focused || *focused != key) move_focus(iv, key, false);
  // This call can also move the caret, so it has to come before the spelling test below, which
  // looks at the word under the caret it returns.
  const std::optional<FieldMenuFacts> facts = field_edit_menu_facts(iv, t, *e, caret_at, cx);
  if (!facts) return false;
  // Cut and Copy stay in the list either way; a selection in a secure field still gives false
  // here. Paste and Select All don't depend on it.
  const bool copyable = facts->selection && !facts->secure;
  auto menu = std::make_shared<PopupMenuRequest>();
  menu->items = {popup_action("cut", menu_role_title(menu_role::Cut{}), copyable),
                 popup_action("copy", menu_role_title(menu_role::Copy{}), copyable),
                 popup_action("paste", menu_role_title(menu_role::Paste{})),
                 popup_action("select-all", menu_role_title(menu_role::SelectAll{}))};
  // A misspelled word at the caret heads the menu with what the checker offers for it.
  if (spelling_range_at(facts->text, facts->caret))
    menu->items.insert(menu->items.begin(), {popup_action("no-guesses", menu_role_title(menu_role::NoGuessesFound{}), false),
                                             popup_separator()});
  const std::shared_ptr<const SpellcheckSetting> spellcheck = spellcheck_of(t, *e);
  if (spellcheck) {
    menu->items.push_back(popup_separator());
    menu->items.push_back(popup_action("spellcheck", menu_role_title(menu_role::Spellcheck{}), true, spellcheck->on));
  }
  menu->anchor = at;
  // The field is named by key, not by `e`, because the index only means something in this table.
  menu->field = FieldMenuContext{key, spellcheck};
  if (iv.input.trace.active()) trace_log_push(iv.input.trace.log, trace_line("field menu ", key));
  cx.effects.popup_menu_requests.push_back(std::move(menu));
  return true;
}

}  // namespace zarn
