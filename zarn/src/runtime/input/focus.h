#pragma once
// The element tests the focus model is built from: can an element take focus, is it visible
// enough to take it, does a key path lie inside a scope, and which focus group encloses it.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/records/input_tables.h"

namespace zarn {

// The `focusable` flag; else, with full keyboard access and not marked unfocusable, a press
// handler on a control role (tab, link, radio, button, switch, checkbox, combobox, treeitem,
// gridcell; names compared exactly).
bool element_is_focusable(const InputTables& t, const ElementRecord& r);

// Focusable, or an editable field bound to its owner.
bool element_is_focus_target(const InputTables& t, const ElementRecord& r);

// Every ancestor visible (opacity above 0), not hidden, inside the modal scope, not leaving, and
// its own opacity, width and height above 0.
bool element_visible_for_focus(const InputTables& t, uint32_t index);

// The lighter test of focus repair: as above without the modal scope and exit masks.
bool element_is_shown(std::span<const ElementRecord> elements, uint32_t index);

// A scope contains its own key path and every key path that continues it after a "/"; the
// empty scope contains everything.
bool key_path_within_scope(std::string_view key_path, std::string_view scope);
bool key_within_scope(std::span<const ElementRecord> elements, uint32_t index, uint32_t scope_index);

// "list", "tree", "grid", "menu" and "listbox".
bool role_is_composite(std::string_view role);

// The nearest ancestor marked as a focus group; a focusable ancestor that is no group ends the
// search. The element is never its own group.
std::optional<uint32_t> enclosing_focus_group(const InputTables& t, uint32_t index);

}  // namespace zarn
