/*
 * Turns a JSON description of a node tree into a StandaloneTree and turns laid-out boxes back into
 * JSON. Building is one depth-first walk that adds a node before its children and stops at the
 * first error, leaving the nodes added so far in the tree. Export walks the same child lists after
 * layout has filled in each node's rectangle.
 */
#include "zarn-layout/src/engine/json_tree.h"

#include "zarn-layout/src/engine/css.h"

namespace zarn::layout {

namespace {

zarn::Result<uint32_t> add_node(StandaloneTree& tree, const nlohmann::json& j, uint32_t parent,
                                int depth) {
  // The root has depth 0, so 256 levels below it are accepted; the bound keeps the recursion from
  // exhausting the stack.
  if (depth > 256) return zarn::error("tree is nested too deeply");
  if (!j.is_object()) return zarn::error("a node must be a JSON object");
  FullStyle style;
  style.position = Position::kRelative;
  if (auto it = j.find("style"); it != j.end()) {
    if (!it->is_object()) return zarn::error("\"style\" must be an object");
    for (auto& [name, value] : it->items()) {
      // Strings go to the CSS parser unquoted, while other values go as their JSON text, so 1.5
      // arrives as "1.5".
      std::string text = value.is_string() ? value.get<std::string>() : value.dump();
      zarn::Status st = css_apply(style, name, text);
      if (!st) return zarn::error(st.error());
    }
  }
  uint32_t id = standalone_add(tree, std::move(style), parent);
  auto read_size = [](const nlohmann::json& v, Size<float>* out) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
    *out = {v[0].get<float>(), v[1].get<float>()};
    return true;
  };
  if (auto it = j.find("content"); it != j.end()) {
    Size<float> s;
    if (!read_size(*it, &s)) return zarn::error("\"content\" must be [width, height]");
    // Nodes are reached by index, since adding children can reallocate the vector and would
    // invalidate a held reference.
    tree.nodes[id].measured = true;
    tree.nodes[id].words = {s};
  }
  if (auto it = j.find("text"); it != j.end()) {
    if (!it->is_array()) return zarn::error("\"text\" must be a list of [width, height]");
    tree.nodes[id].measured = true;
    for (const nlohmann::json& w : *it) {
      Size<float> s;
      if (!read_size(w, &s)) return zarn::error("\"text\" must be a list of [width, height]");
      // Boxes are appended, so a node with both keys has its content box first in the row.
      tree.nodes[id].words.push_back(s);
    }
  }
  if (auto it = j.find("children"); it != j.end()) {
    if (!it->is_array()) return zarn::error("\"children\" must be a list");
    if (tree.nodes[id].measured && !it->empty()) {
      return zarn::error("a node with content or text has no children");
    }
    for (const nlohmann::json& c : *it) {
      zarn::Result<uint32_t> r = add_node(tree, c, id, depth + 1);
      if (!r) return r;
    }
  }
  return id;
}

nlohmann::json rects(const StandaloneTree& tree, uint32_t node, float ox, float oy) {
  const NodeLayout& l = tree.nodes[node].layout;
  // Locations are relative to the parent, so origins add up: a child at 5 inside a parent at 10
  // reports 15.
  float x = ox + l.location.x, y = oy + l.location.y;
  nlohmann::json j = {{"x", x}, {"y", y}, {"width", l.size.width}, {"height", l.size.height}};
  nlohmann::json kids = nlohmann::json::array();
  for (uint32_t c : tree.nodes[node].children) kids.push_back(rects(tree, c, x, y));
  j["children"] = std::move(kids);
  return j;
}

}  // namespace

zarn::Result<uint32_t> standalone_from_json(StandaloneTree& tree, const nlohmann::json& node) {
  return add_node(tree, node, 0xFFFFFFFFu, 0);
}

nlohmann::json standalone_rects_json(const StandaloneTree& tree, uint32_t root) {
  return rects(tree, root, 0.0f, 0.0f);
}

zarn::Result<LayoutDocument> layout_document_from_json(nlohmann::json doc, Size<float> fallback) {
  LayoutDocument out{std::move(doc), fallback};
  // Anything without a "tree" key passes through whole with the fallback size; add_node later
  // rejects it if it is not an object.
  if (!out.tree.is_object() || !out.tree.contains("tree")) return out;
  if (out.tree.contains("viewport")) {
    const nlohmann::json& v = out.tree["viewport"];
    // Maps non-numbers and negatives to -1 so that one comparison catches both; 0 is accepted.
    auto size = [](const nlohmann::json& n) { return n.is_number() && n.get<double>() >= 0 ? n.get<float>() : -1.0f; };
    if (!v.is_array() || v.size() != 2 || size(v[0]) < 0 || size(v[1]) < 0) {
      return zarn::error("\"viewport\" wants [width, height], two numbers of at least 0, not " + v.dump());
    }
    out.viewport = {size(v[0]), size(v[1])};
  }
  // The subtree lives inside out.tree, so it is moved to a local before the assignment replaces
  // its owner.
  nlohmann::json tree = std::move(out.tree["tree"]);
  out.tree = std::move(tree);
  return out;
}

}  // namespace zarn::layout
