#include "zarn/src/runtime/input/hit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zarn-base/src/log.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr HitRect kUnbounded{-kInf, -kInf, kInf, kInf};

bool contains(const HitRect& r, Point p) { return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1; }

// The larger minimum and the smaller maximum; a NaN bound yields the other side's value.
HitRect intersect(const HitRect& a, const HitRect& b) {
  return {std::fmax(a.x0, b.x0), std::fmax(a.y0, b.y0), std::fmin(a.x1, b.x1), std::fmin(a.y1, b.y1)};
}

HitRect scaled_down(const HitRect& r, float s) { return {r.x0 / s, r.y0 / s, r.x1 / s, r.y1 / s}; }

bool scene_has(const motion::MotionScene& scene, uint64_t node_id) {
  return motion::scene_node_index(scene, motion::NodeId(node_id)).has_value();
}

const LayerPlacement* placement_of(const InputTables& t, uint32_t index) {
  if (!t.hits || !t.hits->transformed() || index >= t.hits->placements.size()) return nullptr;
  const LayerPlacement& pl = t.hits->placements[index];
  if (pl.layer == 0 || pl.layer > t.hits->layers.size()) return nullptr;
  return &pl;
}

Point map_in_layer(const InputTables& t, const HitLayer& layer, Point p) {
  const float s = t.scale_factor;
  const float dx = p.x * s - layer.origin[0];
  const float dy = p.y * s - layer.origin[1];
  return {(layer.col0[0] * dx + layer.col1[0] * dy) / s, (layer.col0[1] * dx + layer.col1[1] * dy) / s};
}

// The point in the layer's space, when it lies inside the layer's clip.
std::optional<Point> into_layer(const InputTables& t, const HitLayer& layer, Point p) {
  if (!contains(scaled_down(layer.clip, t.scale_factor), p)) return std::nullopt;
  return map_in_layer(t, layer, p);
}

const ElementBox* box_of(const InputTables& t, uint32_t index) {
  if (index >= t.boxes.size() || !t.boxes[index]) return nullptr;
  return &*t.boxes[index];
}

bool hidden_or_outside(const InputTables& t, uint32_t index) { return !takes_input(t, index); }

}  // namespace

void hits_follow_table(HitRegions& hits, const IdIndex& element_of_node, uint64_t stamp,
                       std::span<const ElementRecord> table, std::optional<uint64_t> ids_kept_from) {
  // The index holds only the table's ids: as many entries as elements means each id once.
  const bool one_each = !table.empty() && element_of_node.size() == table.size();
  // A map that named the elements of a table whose ids all stand where they stood names them
  // in this one: no entry needs its record read.
  const bool kept = one_each && ids_kept_from && hits.follows_table == ids_kept_from;
  for (auto it = hits.element_of_node.begin(); !kept && it != hits.element_of_node.end();) {
    if (one_each && it->second < table.size() && table[it->second].node_id == it->first) {
      ++it;
      continue;
    }
    auto n = element_of_node.find(it->first);
    if (n == element_of_node.end()) {
      it = hits.element_of_node.erase(it);
    } else {
      it->second = n->second;
      ++it;
    }
  }
  hits.placements.clear();
  hits.clips.clear();
  // Every entry left names its element in the index's table.
  hits.follows_table = stamp;
}

bool hits_name_table(const HitRegions& hits, std::span<const ElementRecord> table) {
  if (hits.element_of_node.size() != table.size()) return false;
  for (const auto& [node, element] : hits.element_of_node) {
    if (element >= table.size() || table[element].node_id != node) return false;
  }
  return true;
}

void hits_map_table(HitRegions& hits, std::span<const ElementRecord> table, uint64_t stamp) {
  // Entries that each name their element, as many as the table has, are the whole map.
  const bool followed = hits.follows_table == stamp && hits.element_of_node.size() == table.size();
#ifndef NDEBUG
  if (followed && !hits_name_table(hits, table)) fatal("the hit map marked as following the table does not");
#endif
  if (!followed && !hits_name_table(hits, table)) {
    hits.element_of_node.clear();
    for (uint32_t i = 0; i < table.size(); ++i) hits.element_of_node[table[i].node_id] = i;
  }
  hits.follows_table = stamp;
}

bool is_exit_masked(const InputTables& t, uint32_t index) {
  return element_exit_masked(t.elements, t.scene, t.exit_mask, index);
}

bool takes_input(const InputTables& t, uint32_t index) {
  return !is_exit_masked(t, index) && t.elements[index].hidden == 0 && !(t.modal && t.modal->outside(index));
}

bool element_inside(const InputTables& t, uint32_t element, uint32_t ancestor) {
  for (std::optional<uint32_t> e = element; e; e = element_parent(t, *e))
    if (*e == ancestor) return true;
  return false;
}

bool element_attached(const InputTables& t, uint32_t index) {
  if (!t.scene || index >= t.elements.size()) return false;
  for (std::optional<uint32_t> i = index; i; i = element_parent(t, *i)) {
    if (!scene_has(*t.scene, t.elements[*i].node_id)) return false;
  }
  return true;
}

bool has_press_handlers(const ElementRecord& r) {
  const ElHandlers& h = record_handlers(r);
  return h.on_press || h.on_double_press || h.on_hover || h.on_drag || h.drag_out_source;
}

bool is_interactive(const InputTables& t, uint32_t index) {
  const ElementRecord& r = t.elements[index];
  if (has_press_handlers(r)) return true;
  if (r.edit_state()) return true;
  if (r.role_name() == "button" && (r.tail_flags & kTailHoverEffect) != 0) return true;
  if (r.role_name() == "textbox") return true;
  if (record_props(r).title_bar != 0) return true;
  if (record_focus(r).focusable != 0) return true;
  if (record_handlers(r).dismiss) return true;
  // A text's links are pressed through the text.
  if (record_handlers(r).on_link) return true;
  return record_plain_selectable_text(r);
}

std::optional<uint32_t> element_index_for_key(const InputTables& t, std::string_view key_path) {
  // Without scene nodes nothing is attached yet.
  if (!t.scene || t.scene->index.empty()) return std::nullopt;
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    const std::string& k = t.elements[i].key_path;
    if (k.size() != key_path.size() || k != key_path) continue;
    if (is_exit_masked(t, i) || !element_attached(t, i)) continue;
    return i;
  }
  return std::nullopt;
}

std::optional<uint32_t> element_exists_for_key(const InputTables& t, std::string_view key_path) {
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    const std::string& k = t.elements[i].key_path;
    if (k.size() != key_path.size() || k != key_path) continue;
    if (is_exit_masked(t, i)) continue;
    return i;
  }
  return std::nullopt;
}

std::optional<uint32_t> region_element(const InputTables& t, uint64_t node_id) {
  if (!t.hits) return std::nullopt;
  auto it = t.hits->element_of_node.find(node_id);
  if (it == t.hits->element_of_node.end() || it->second >= t.elements.size()) return std::nullopt;
  return it->second;
}

bool element_hit_contains(const InputTables& t, uint32_t index, Point p) {
  if (index >= t.elements.size()) return false;
  const float s = t.scale_factor;
  if (const LayerPlacement* pl = placement_of(t, index)) {
    std::optional<Point> q = into_layer(t, t.hits->layers[pl->layer - 1], p);
    if (!q) return false;
    HitRect clip = kUnbounded;
    if (std::optional<uint32_t> parent = element_parent(t, index)) {
      const LayerPlacement* pp = placement_of(t, *parent);
      if (pp && pp->layer == pl->layer) clip = pp->clip;
    }
    return contains(intersect(pl->rect, clip), *q);
  }
  const ElementRecord& r = t.elements[index];
  HitRect rect;
  if (const ElementBox* b = box_of(t, index)) {
    rect = {b->x, b->y, b->x + b->width, b->y + b->height};
  } else {
    rect = {r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3]};
  }
  HitRect clip = kUnbounded;
  if (std::optional<uint32_t> parent = element_parent(t, index); parent && t.hits && *parent < t.hits->clips.size()) {
    if (const std::optional<HitRect>& c = t.hits->clips[*parent]) clip = scaled_down(*c, s);
  }
  return contains(intersect(rect, clip), p);
}

bool hit_rect_lookup(const InputTables& t, uint64_t node_id, const HitRect& rect, Point p) {
  if (t.hits && t.hits->transformed()) {
    if (std::optional<uint32_t> e = region_element(t, node_id)) {
      if (const LayerPlacement* pl = placement_of(t, *e)) {
        std::optional<Point> q = into_layer(t, t.hits->layers[pl->layer - 1], p);
        return q && contains(rect, *q);
      }
    }
  }
  return contains(rect, p);
}

std::optional<uint32_t> hit_test_point(const InputTables& t, Point p) {
  if (!t.hits) return std::nullopt;
  const auto& regions = t.hits->regions;
  for (size_t n = regions.size(); n-- > 0;) {
    const HitRegion& region = regions[n];
    if (!hit_rect_lookup(t, region.node_id, region.rect, p)) continue;
    std::optional<uint32_t> e = region_element(t, region.node_id);
    if (!e || hidden_or_outside(t, *e)) continue;
    if (is_interactive(t, *e)) return e;
  }
  return std::nullopt;
}

std::optional<uint32_t> press_target_at(const InputTables& t, Point p) {
  std::optional<uint32_t> x = hit_test_point(t, p);
  if (!x) return std::nullopt;
  const ElementRecord& r = t.elements[*x];
  if (r.edit_state() || !record_plain_selectable_text(r) || has_press_handlers(r)) return x;
  if (t.neighbours && t.neighbours->link_at_point && t.neighbours->link_at_point(*x, p)) return x;
  for (std::optional<uint32_t> a = element_parent(t, *x); a; a = element_parent(t, *a)) {
    if (hidden_or_outside(t, *a)) return x;
    const ElementRecord& ar = t.elements[*a];
    // Presses do not bubble out of a dismissable boundary.
    if (record_handlers(ar).dismiss) return x;
    if (has_press_handlers(ar) || element_is_focusable(t, ar)) return a;
  }
  return x;
}

bool node_regions_contain(const InputTables& t, uint64_t node_id, Point p, std::optional<size_t> first) {
  if (!t.hits) return false;
  const auto& regions = t.hits->regions;
  if (first && *first < regions.size() && regions[*first].node_id == node_id &&
      hit_rect_lookup(t, node_id, regions[*first].rect, p)) {
    return true;
  }
  for (const HitRegion& r : regions) {
    if (r.node_id == node_id && hit_rect_lookup(t, node_id, r.rect, p)) return true;
  }
  return false;
}

Point element_local_point(const InputTables& t, uint32_t index, Point p) {
  if (index >= t.elements.size()) return p;
  if (const ElementBox* b = box_of(t, index)) {
    // A zero, negative or NaN scale would divide by nothing.
    const float k = b->scale >= 0.0001f ? b->scale : 0.0001f;
    Point at = p;
    Point origin{b->x, b->y};
    // In a transformed layer both ends are taken in the layer's space.
    if (const LayerPlacement* pl = placement_of(t, index)) {
      at = map_in_layer(t, t.hits->layers[pl->layer - 1], p);
      origin = {pl->rect.x0, pl->rect.y0};
    }
    return {(at.x - origin.x) / k, (at.y - origin.y) / k};
  }
  const ElementRecord& r = t.elements[index];
  return {p.x - r.abs_rect[0], p.y - r.abs_rect[1]};
}

FocusOnPress focus_target_on_press(const InputTables& t, uint32_t index) {
  const ElementRecord& r = t.elements[index];
  if (r.edit_state()) {
    if (element_is_focusable(t, r) || record_editable(r)) return {element_visible_for_focus(t, index), index};
    return {false, index};
  }
  if (r.role_name() == "textbox") {
    std::optional<uint32_t> only;
    for (uint32_t i = 0; i < t.elements.size(); ++i) {
      if (i == index || !key_within_scope(t.elements, i, index)) continue;
      const ElementRecord& d = t.elements[i];
      if (!d.edit_state() || !(element_is_focusable(t, d) || record_editable(d))) continue;
      if (!element_visible_for_focus(t, i)) continue;
      if (only) return {false, index};
      only = i;
    }
    if (only) return {true, *only};
    return {false, index};
  }
  return {false, index};
}

std::optional<std::string> focused_link_target(const InputTables& t) {
  const std::string* key = t.focus ? focused_key(*t.focus) : nullptr;
  if (!key) return std::nullopt;
  std::optional<uint32_t> e;
  for (uint32_t i = 0; i < t.elements.size() && !e; ++i) {
    if (t.elements[i].key_path == *key) e = i;
  }
  if (e) {
    const ElementRecord& r = t.elements[*e];
    if (t.link_focus && record_plain_selectable_text(r)) {
      const TextExtras* extras = r.text.get()->extras.get();
      if (extras && *t.link_focus < extras->links.size()) return extras->links[*t.link_focus].target;
    }
    if (r.key()) return std::string(*r.key());
  }
  const size_t slash = key->rfind('/');
  return slash == std::string::npos ? *key : key->substr(slash + 1);
}

std::optional<std::string> focused_text_input_target(const InputTables& t) {
  const std::string* key = t.focus ? focused_key(*t.focus) : nullptr;
  if (!key) return std::nullopt;
  const EditState* edit = nullptr;
  if (std::optional<uint32_t> e = element_index_for_key(t, *key)) edit = t.elements[*e].edit_state().get();
  if (!edit && t.retained_edits) {
    auto it = t.retained_edits->find(*key);
    if (it != t.retained_edits->end()) edit = &it->second;
  }
  if (edit && edit->owner) return *key;
  return std::nullopt;
}

}  // namespace zarn
