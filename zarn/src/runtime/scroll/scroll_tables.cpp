/*
 * Answers lookups over the element table, using the key and node maps when they are given and
 * scanning the table otherwise. A map that is present has the final word: a miss in it is not
 * followed by a scan.
 */
#include "zarn/src/runtime/scroll/scroll_tables.h"

#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {

uint8_t scroll_setting_of(const ElementRecord& r) { return record_props(r).scroll_mode; }

uint8_t scroll_axes_of(const ElementRecord& r) { return record_props(r).scroll_axis; }

const VirtualStackSpec* virtual_stack_of(const ElementRecord& r) {
  return record_props(r).virtual_stack.get();
}

// `i` must be a valid index. A parent index beyond the table counts as no parent, which ends an
// upward walk there; it is compared before being narrowed to 32 bits.
std::optional<uint32_t> parent_index(const ScrollTables& t, uint32_t i) {
  const auto& p = t.elements[i].parent;
  if (!p || *p >= t.elements.size()) return std::nullopt;
  return uint32_t(*p);
}

bool scroll_exit_masked(const ScrollTables& t, uint32_t i) {
  return element_exit_masked(t.elements, t.scene, t.exit_mask, i);
}

std::optional<uint32_t> element_of_node(const ScrollTables& t, uint64_t node_id) {
  if (t.node_to_element) {
    auto it = t.node_to_element->find(node_id);
    // An entry pointing past the table is treated as absent, so callers can index `elements` with
    // the result.
    if (it == t.node_to_element->end() || it->second >= t.elements.size()) return std::nullopt;
    return it->second;
  }
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    if (t.elements[i].node_id == node_id) return i;
  }
  return std::nullopt;
}

std::optional<uint64_t> node_of_key(const ScrollTables& t, std::string_view key_path) {
  if (t.key_to_node) {
    auto it = t.key_to_node->find(std::string(key_path));
    if (it == t.key_to_node->end()) return std::nullopt;
    return it->second;
  }
  if (std::optional<uint32_t> i = element_with_path(t, key_path)) return t.elements[*i].node_id;
  return std::nullopt;
}

// If several elements share the path, the lowest index wins.
std::optional<uint32_t> element_with_path(const ScrollTables& t, std::string_view key_path) {
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    if (t.elements[i].key_path == key_path) return i;
  }
  return std::nullopt;
}

std::optional<uint32_t> vertical_viewport_above(const ScrollTables& t, uint32_t i) {
  // Starts at the parent, so a viewport never finds itself. One that scrolls both ways also
  // qualifies; a purely horizontal one is stepped over.
  for (std::optional<uint32_t> p = parent_index(t, i); p; p = parent_index(t, *p)) {
    if (is_vertical_viewport(t.elements[*p])) return p;
  }
  return std::nullopt;
}

float paint_scale_of(const ScrollTables& t, uint32_t i, float none) {
  return i < t.paint_scale.size() ? t.paint_scale[i] : none;
}

// Null both without a scene and for an element the scene has no node for.
const motion::SceneNode* scene_node_of(const ScrollTables& t, uint64_t node_id) {
  if (!t.scene) return nullptr;
  std::optional<uint32_t> n = motion::scene_node_index(*t.scene, motion::NodeId(node_id));
  return n ? &motion::scene_node(*t.scene, *n) : nullptr;
}

}  // namespace zarn
