#include "zarn/src/a11y/emit.h"

#include "zarn/src/a11y/menu_nodes.h"
#include "zarn/src/a11y/text_runs.h"

#include <algorithm>
#include <cstdlib>

namespace zarn {
namespace {

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

void emit_window(const A11yView& v, const A11yWalkEntry& e, std::vector<uint64_t> children, const std::string& title,
                 std::vector<A11yEmittedNode>& out) {
  if (v.tooltip) {
    A11yNode tip;
    tip.role = A11yRole::Tooltip;
    tip.label = v.tooltip->text;
    const auto& r = v.tooltip->rect;
    tip.bounds = std::array<double, 4>{a11y_snap(r[0]), a11y_snap(r[1]), a11y_snap(r[0] + std::max(r[2], 0.0f)),
                                       a11y_snap(r[1] + std::max(r[3], 0.0f))};
    children.push_back(kA11yTooltipId);
    out.push_back({kA11yTooltipId, std::move(tip), e.fingerprint});
  }
  a11y_add_menu_nodes(v, children, out, e.fingerprint);
  // Announcements reach readers as the label of a live status node. The same words said again
  // differ by a zero-width space every other time, so the label still changes.
  A11yNode status;
  status.role = A11yRole::Status;
  if (!blank(v.announcement)) status.label = v.announcement + (v.announcements % 2 == 0 ? "\xE2\x80\x8B" : "");
  status.live = v.assertive ? A11yLive::Assertive : A11yLive::Polite;
  status.bounds = std::array<double, 4>{0, 0, 1, 1};
  children.push_back(kA11yStatusId);
  out.push_back({kA11yStatusId, std::move(status), e.fingerprint});

  A11yNode root;
  root.role = A11yRole::Window;
  root.transform = std::array<double, 6>{v.scale, 0, 0, v.scale, 0, 0};
  root.bounds = std::array<double, 4>{0, 0, a11y_snap(v.viewport_w), a11y_snap(v.viewport_h)};
  const std::string& label = v.handler_title ? *v.handler_title : title;
  if (!label.empty() && !blank(label)) root.label = label;
  if (e.declared_set_size) root.set_size = *e.declared_set_size;
  root.children = std::move(children);
  out.push_back({kA11yRootId, std::move(root), e.fingerprint});
}

}  // namespace

std::vector<A11yEmittedNode> a11y_emit_nodes(const A11yView& v, const A11yWalk& w, const std::vector<uint8_t>& flags,
                                             const std::string& title) {
  std::vector<std::vector<uint64_t>> children(w.entries.size());
  for (const auto& [parent, child] : w.child_links) {
    if (parent >= w.entries.size()) std::abort();
    if (flags[parent]) children[parent].push_back(child);
  }
  std::vector<A11yEmittedNode> out;
  for (size_t k = 0; k < w.entries.size(); ++k) {
    if (!flags[k]) continue;
    const A11yWalkEntry& e = w.entries[k];
    if (e.window) {
      emit_window(v, e, std::move(children[k]), title, out);
      continue;
    }
    A11yNode n = a11y_node_properties(v, e.element, e.role, e.placement);
    // A virtual list tells its whole length, and each realised row its place in it.
    if (std::optional<uint64_t> rows = a11y_virtual_set_size(v, e.element)) n.set_size = *rows;
    if (!n.position_in_set) n.position_in_set = a11y_virtual_row_position(v, e.element);
    if (e.declared_set_size) n.set_size = *e.declared_set_size;
    std::vector<A11yEmittedNode> extra;
    a11y_add_text_nodes(v, e.element, e.placement.scroll_offset, e.node_id, n, extra, e.fingerprint);
    n.children.insert(n.children.end(), children[k].begin(), children[k].end());
    out.push_back({e.node_id, std::move(n), e.fingerprint});
    for (A11yEmittedNode& x : extra) out.push_back(std::move(x));
  }
  return out;
}

A11yTreeUpdate a11y_full_update(const A11yView& v, const std::string& title) {
  const A11yWalk w = a11y_walk(v);
  A11yTreeUpdate u;
  for (A11yEmittedNode& n : a11y_emit_nodes(v, w, std::vector<uint8_t>(w.entries.size(), 1), title))
    u.nodes.emplace_back(n.id, std::move(n.node));
  u.tree = a11y_tree_info();
  u.focus = a11y_menu_focus(v).value_or(w.focus);
  return u;
}

}  // namespace zarn
