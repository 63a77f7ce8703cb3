#pragma once
// The pop-up menu the window draws itself (a field's Cut, Copy, Paste and Select All, or a
// handler's menu) stands outside the element table; while it shows it becomes a menu node under
// the window root with one item node per entry, so a reader finds it, hears the highlighted item
// as the focus and can pick an item.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zarn/src/a11y/emit.h"
#include "zarn/src/a11y/hash.h"

namespace zarn {

// Ids of their own beside the tooltip (2) and the status node (3): the menu, then its top-level
// entries in order (separators keep their number but get no node).
inline constexpr uint64_t kA11yMenuId = 4;
inline constexpr uint64_t kA11yMenuItemBase = 5;
inline constexpr uint64_t kA11yMenuItemEnd = uint64_t(1) << 16;

// Appends the menu and item nodes while a menu shows; the menu's id joins the root's children.
void a11y_add_menu_nodes(const A11yView& v, std::vector<uint64_t>& root_children, std::vector<A11yEmittedNode>& out,
                         uint64_t fingerprint);

// What the menu nodes are made of, for the window's fingerprint and the update's stamp.
void a11y_hash_menu(const A11yView& v, A11yHasher& h);

// The node that has the focus while a menu shows: the highlighted item, else the menu.
std::optional<uint64_t> a11y_menu_focus(const A11yView& v);

// The id of the entry an item node names, when it is a pickable entry of the menu on show.
std::optional<std::string> a11y_menu_item_pick(const A11yView& v, uint64_t id);

}  // namespace zarn
