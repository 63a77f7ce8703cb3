#include "zarn/src/a11y/menu_nodes.h"

#include "zarn/src/runtime/popup/popup_menu.h"

namespace zarn {
namespace {

// The open menu with its place on screen, when one shows.
const PopupMenus* showing(const A11yView& v) {
  if (!v.popup || !v.popup->open || !v.popup->shown) return nullptr;
  return v.popup;
}

std::array<double, 4> snapped(const std::array<float, 4>& r) {
  return {a11y_snap(r[0]), a11y_snap(r[1]), a11y_snap(r[2]), a11y_snap(r[3])};
}

bool pickable(const PopupItem& i) { return i.kind == PopupItem::Kind::Action && i.enabled; }

}  // namespace

void a11y_add_menu_nodes(const A11yView& v, std::vector<uint64_t>& root_children, std::vector<A11yEmittedNode>& out,
                         uint64_t fingerprint) {
  const PopupMenus* m = showing(v);
  if (!m) return;
  const PopupShown& shown = *m->shown;
  const std::vector<PopupItem>& items = m->open->items;
  A11yNode menu;
  menu.role = A11yRole::Menu;
  // Before its first paint the menu has only its anchor for a place.
  const std::array<float, 4>& a = shown.anchor;
  menu.bounds = shown.painted ? snapped(shown.rect) : snapped({a[0], a[1], a[0] + a[2], a[1] + a[3]});
  std::vector<A11yEmittedNode> entries;
  for (size_t k = 0; k < items.size() && kA11yMenuItemBase + k < kA11yMenuItemEnd; ++k) {
    const PopupItem& item = items[k];
    if (item.kind == PopupItem::Kind::Separator) continue;
    A11yNode n;
    n.role = item.checked ? A11yRole::MenuItemCheckBox : A11yRole::MenuItem;
    if (!item.title.empty()) n.label = item.title;
    if (item.checked) n.toggled = A11yToggled::True;
    if (!item.enabled) n.flags |= kA11yDisabled;
    if (pickable(item)) n.actions |= kA11yClick;
    if (item.kind == PopupItem::Kind::Submenu) n.expanded = false;
    if (shown.painted && k < shown.rows.size()) n.bounds = snapped(shown.rows[k]);
    const uint64_t id = kA11yMenuItemBase + k;
    menu.children.push_back(id);
    entries.push_back({id, std::move(n), fingerprint});
  }
  root_children.push_back(kA11yMenuId);
  out.push_back({kA11yMenuId, std::move(menu), fingerprint});
  for (A11yEmittedNode& e : entries) out.push_back(std::move(e));
}

void a11y_hash_menu(const A11yView& v, A11yHasher& h) {
  const PopupMenus* m = showing(v);
  h.u64(m != nullptr);
  if (!m) return;
  const PopupShown& shown = *m->shown;
  h.u64(shown.painted);
  for (float f : shown.anchor) h.f64(f);
  for (float f : shown.rect) h.f64(f);
  for (const auto& row : shown.rows)
    for (float f : row) h.f64(f);
  h.opt_num(shown.highlighted);
  for (const PopupItem& i : m->open->items) {
    h.u64(uint64_t(i.kind));
    h.str(i.id);
    h.str(i.title);
    h.u64(i.enabled);
    h.u64(i.checked);
  }
}

std::optional<uint64_t> a11y_menu_focus(const A11yView& v) {
  const PopupMenus* m = showing(v);
  if (!m) return std::nullopt;
  const std::optional<size_t> h = m->shown->highlighted;
  if (h && *h < m->open->items.size() && kA11yMenuItemBase + *h < kA11yMenuItemEnd &&
      m->open->items[*h].kind != PopupItem::Kind::Separator)
    return kA11yMenuItemBase + *h;
  return kA11yMenuId;
}

std::optional<std::string> a11y_menu_item_pick(const A11yView& v, uint64_t id) {
  const PopupMenus* m = showing(v);
  if (!m || id < kA11yMenuItemBase || id >= kA11yMenuItemEnd) return std::nullopt;
  const size_t k = id - kA11yMenuItemBase;
  if (k >= m->open->items.size() || !pickable(m->open->items[k])) return std::nullopt;
  return m->open->items[k].id;
}

}  // namespace zarn
