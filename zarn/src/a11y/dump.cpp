#include "zarn/src/a11y/dump.h"

#include <cmath>
#include <string>
#include <vector>

namespace zarn {
namespace {

using nlohmann::json;

json round1(double v) {
  const double r = std::round(v * 10.0) / 10.0;
  if (!std::isfinite(r)) return nullptr;
  return r;
}

json number_or_null(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return nullptr;
  return *v;
}

std::vector<std::string> child_text(const A11yDumpContext& c, const A11yNode& n) {
  std::vector<std::string> out;
  for (uint64_t id : n.children) {
    auto it = c.nodes.find(id);
    if (it == c.nodes.end()) continue;
    const A11yNode& child = *it->second;
    if (child.role == A11yRole::Label && child.value) out.push_back(*child.value);
    if (child.role == A11yRole::Image && child.label) out.push_back(*child.label);
  }
  return out;
}

bool named_from_children(A11yRole r) {
  return r == A11yRole::Link || r == A11yRole::MenuItem || r == A11yRole::CheckBox || r == A11yRole::RadioButton ||
         r == A11yRole::Button;
}

json states_of(const A11yDumpContext& c, uint64_t id, bool root, const A11yNode& n) {
  json s = json::array();
  if (!root && id == c.focus) s.push_back("focused");
  if (n.flags & kA11yDisabled) s.push_back("disabled");
  if (n.flags & kA11yReadOnly) s.push_back("read-only");
  if (n.invalid) s.push_back("invalid");
  if (n.flags & kA11yModal) s.push_back("modal");
  if (n.toggled)
    s.push_back(*n.toggled == A11yToggled::True ? "checked" : *n.toggled == A11yToggled::Mixed ? "mixed" : "unchecked");
  if (n.expanded) s.push_back(*n.expanded ? "expanded" : "collapsed");
  if (n.selected) s.push_back(*n.selected ? "selected" : "unselected");
  if (n.live) s.push_back(*n.live == A11yLive::Assertive ? "live-assertive" : "live-polite");
  if (n.flags & kA11yClips) s.push_back("clips");
  return s;
}

}  // namespace

A11yDumpContext a11y_dump_context(const A11yTreeUpdate& u, bool include_text_runs) {
  A11yDumpContext c;
  for (const auto& [id, node] : u.nodes) c.nodes[id] = &node;
  c.focus = u.focus;
  c.include_text_runs = include_text_runs;
  return c;
}

std::optional<json> a11y_dump_node(const A11yDumpContext& c, uint64_t id, bool root, double x, double y) {
  auto it = c.nodes.find(id);
  if (it == c.nodes.end()) return std::nullopt;
  const A11yNode& n = *it->second;
  if (n.role == A11yRole::TextRun && !c.include_text_runs) return std::nullopt;
  if (!root && n.transform) {
    x += (*n.transform)[4];
    y += (*n.transform)[5];
  }
  json o = json::object();
  o["role"] = std::string(a11y_role_word(n.role));
  if (n.author_id) o["key"] = *n.author_id;
  if (n.label) {
    o["name"] = *n.label;
  } else if (named_from_children(n.role)) {
    const std::vector<std::string> parts = child_text(c, n);
    std::string joined;
    for (const std::string& p : parts) joined += (joined.empty() ? "" : " ") + p;
    if (!parts.empty()) o["name"] = joined;
  } else if (n.role == A11yRole::Label && n.value) {
    o["name"] = *n.value;
  }
  if (n.value && n.role != A11yRole::Label) o["value"] = *n.value;
  if (n.description) o["description"] = *n.description;
  if (n.placeholder) o["placeholder"] = *n.placeholder;
  if (n.numeric_value)
    o["range"] = json::array({number_or_null(n.numeric_value), number_or_null(n.numeric_min),
                              number_or_null(n.numeric_max), number_or_null(n.numeric_step)});
  if (n.level) o["level"] = uint64_t(*n.level) + 1;
  if (n.position_in_set) o["position"] = uint64_t(*n.position_in_set) + 1;
  if (n.set_size) o["setSize"] = *n.set_size;
  if (n.shortcut) o["shortcut"] = *n.shortcut;
  if (n.url) o["url"] = *n.url;
  if (n.active_descendant) {
    if (auto t = c.nodes.find(*n.active_descendant); t != c.nodes.end())
      o["activeDescendant"] = t->second->author_id ? json(*t->second->author_id) : json(nullptr);
  }
  if (n.sort) o["sort"] = *n.sort == A11ySortDirection::Ascending ? "ascending" : "descending";
  if (json s = states_of(c, id, root, n); !s.empty()) o["states"] = std::move(s);
  json actions = json::array();
  for (const A11yActionWord& a : kA11yActionWords)
    if (n.actions & a.bit) actions.push_back(std::string(a.word));
  if (!actions.empty()) o["actions"] = std::move(actions);
  if (n.bounds) {
    const auto& b = *n.bounds;
    o["bounds"] = json::array({round1(b[0] + x), round1(b[1] + y), round1(b[2] - b[0]), round1(b[3] - b[1])});
  }
  if (n.scroll_y)
    o["scroll"] = json::array({round1(n.scroll_x.value_or(0)), round1(*n.scroll_y), round1(n.scroll_y_max.value_or(0))});
  if (n.text_selection) {
    const auto& [a, f] = *n.text_selection;
    o["selection"] = json::array({a.node & 0xFFFF, a.character, f.node & 0xFFFF, f.character});
  }
  if (n.role == A11yRole::TextRun) o["chars"] = n.char_lengths.size();
  json children = json::array();
  for (uint64_t child : n.children)
    if (std::optional<json> d = a11y_dump_node(c, child, false, x, y)) children.push_back(std::move(*d));
  if (!children.empty()) o["children"] = std::move(children);
  return o;
}

json a11y_dump_update(const A11yTreeUpdate& u) {
  const A11yDumpContext c = a11y_dump_context(u, false);
  const uint64_t root = u.tree ? u.tree->root : !u.nodes.empty() ? u.nodes.front().first : kA11yRootId;
  std::optional<json> d = a11y_dump_node(c, root, true, 0, 0);
  return d ? std::move(*d) : json(nullptr);
}

}  // namespace zarn
