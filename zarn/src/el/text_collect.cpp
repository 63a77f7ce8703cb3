/*
 * Walks a row's element tree depth first and appends its copyable texts and its action handlers to
 * the caller's lists. Scope and hidden state pass down by value, so a change reaches descendants
 * but not siblings. The ordinal is shared by reference and numbers the texts across the whole row.
 */
#include "zarn/src/el/text_collect.h"

#include "zarn/src/el/isolates/isolates.h"
#include "zarn/src/el/key_path.h"
#include "zarn/src/el/text_prepare.h"

namespace zarn {

void subtree_text_collect_at(const El& row, const std::string& list_key, const std::string& row_key,
                             uint64_t row_index, const std::optional<std::string>& selection_scope,
                             bool hidden, std::vector<DetachedTextItem>& items,
                             std::vector<DetachedAction>& actions) {
  uint64_t ordinal = 0;
  // List "log" and row "7" give the root key path "log/7", while its path within the row starts
  // empty.
  subtree_text_collect(row, list_key, row_key, row_index, list_key + "/" + row_key, std::string(),
                       selection_scope, hidden, ordinal, items, actions);
}

void subtree_text_collect(const El& e, const std::string& list_key, const std::string& row_key,
                          uint64_t row_index, const std::string& key_path, const std::string& row_path,
                          std::optional<std::string> scope, bool hidden, uint64_t& ordinal,
                          std::vector<DetachedTextItem>& items, std::vector<DetachedAction>& actions) {
  // The container's own text and handlers' subtree take this scope too, as it is set before the
  // text is collected.
  if (e.has_flag(kElSelectionContainer)) scope = key_path;
  if (!hidden && !e.has_flag(kElHidden) && e.handlers.has() &&
      (e.handlers.get()->on_action || e.handlers.get()->on_copy))
    actions.push_back({key_path, e.handlers.get()->on_action, e.handlers.get()->on_copy});
  if (e.has_flag(kElHidden)) hidden = true;

  const layout::FlexDirection dir = e.style.flex_direction();
  const uint8_t row_flag = e.style.display_code() == 0 &&
                           (dir == layout::FlexDirection::kRow || dir == layout::FlexDirection::kRowReverse);

  bool any_item = false;
  // An element with edit state gives no text of its own, but its children are still visited.
  const bool edited = e.props.has() && e.props.get()->edit_state;
  if (!hidden && !edited && e.text.has() && e.text.get()->copyable == 1 && e.text.get()->secure != 1) {
    // Isolation and case changes rewrite the text, so they work on a copy and leave the element as
    // it was.
    TextContent copy = *e.text.get();
    isolates_apply(copy);
    text_spans_prepare(copy);
    items.push_back({std::move(copy), list_key, row_key, row_path, key_path, e.key, scope, row_index, ordinal, 0});
    ++ordinal;
    any_item = true;
  }

  uint64_t position = 0;
  auto visit = [&](const El& child) {
    const size_t before = items.size();
    subtree_text_collect(child, list_key, row_key, row_index, join_key_path(key_path, child.key, position),
                         join_key_path(row_path, child.key, position), scope, hidden, ordinal, items, actions);
    ++position;
    if (items.size() > before) {
      // Only the first item a child adds is joined to what came before. In a row holding A and a
      // column of B and C, B gets 1 and C keeps 0.
      if (any_item) items[before].separator = row_flag;
      any_item = true;
    }
  };
  for (const El& c : e.shared_children()) visit(c);
  for (const El& c : e.children) visit(c);
}

}  // namespace zarn
