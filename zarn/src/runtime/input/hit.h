#pragma once
// The questions every input path asks of the runtime: which live element has a key path, does a
// point lie in an element's visible hit area, which element is on top under a point and takes
// input there, where a point lies in an element's own coordinates, and what has keyboard focus.
// All are total and change nothing: missing elements, empty tables and stale regions answer none.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zarn-base/src/id_index.h"
#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/records/input_tables.h"

namespace zarn {

// The element or one of its ancestors is leaving the tree (its scene node is exiting).
bool is_exit_masked(const InputTables& t, uint32_t index);

// The element takes input: it is not leaving, not hidden, and inside the modal scope if any.
bool takes_input(const InputTables& t, uint32_t index);

// After the table changed under the last paint's regions: nodes point at their new elements (or
// lose their regions' element), and what was kept per element index is dropped.
// Given the table `element_of_node` indexes, while it has one entry per element, a node whose
// element stands at the same index needs no look-up. The map is marked as following the table
// under `stamp`. `ids_kept_from`: the stamp of a table that held every id of this one at the
// same index, and no other.
void hits_follow_table(HitRegions& hits, const IdIndex& element_of_node, uint64_t stamp,
                       std::span<const ElementRecord> table = {},
                       std::optional<uint64_t> ids_kept_from = std::nullopt);

// Makes the map name every element of the table (the one under `stamp`) by its node. A map
// marked as following this table is whole once it has as many entries as the table.
void hits_map_table(HitRegions& hits, std::span<const ElementRecord> table, uint64_t stamp);

// Whether the map names each element of the table by its node, and nothing else.
bool hits_name_table(const HitRegions& hits, std::span<const ElementRecord> table);

// The element and every ancestor have a scene node (only committed elements do).
bool element_attached(const InputTables& t, uint32_t index);
// Whether `element` is `ancestor` or lies inside it.
bool element_inside(const InputTables& t, uint32_t element, uint32_t ancestor);

// The element takes pointer input (press, hover and drag handlers, fields, buttons with a hover
// effect, text boxes, title-bar areas, focusable elements, dismiss boundaries, selectable text).
bool is_interactive(const InputTables& t, uint32_t index);

// The element has one of the handlers that make a press or a drag of it.
bool has_press_handlers(const ElementRecord& r);

// The first element with the key path that is not leaving and is attached.
std::optional<uint32_t> element_index_for_key(const InputTables& t, std::string_view key_path);
// The first element with the key path that is not leaving; attachment is not asked.
std::optional<uint32_t> element_exists_for_key(const InputTables& t, std::string_view key_path);

// The element a region's node maps to, when it lies in the element table.
std::optional<uint32_t> region_element(const InputTables& t, uint64_t node_id);

// Whether a window point lies inside the element's hit area (its rectangle within its parent's
// clip, in its layer's space when it is in a transformed layer).
bool element_hit_contains(const InputTables& t, uint32_t index, Point p);

// One hit region's test; in a transformed layer the point is mapped into the node's layer first.
bool hit_rect_lookup(const InputTables& t, uint64_t node_id, const HitRect& rect, Point p);

// The topmost interactive element under the point, skipping leaving, hidden and out-of-scope ones;
// the pointer passes through elements that take no input.
std::optional<uint32_t> hit_test_point(const InputTables& t, Point p);

// The element that takes a press at the point: the hit element, except that plain selectable text
// without handlers hands the press to the nearest pressable or focusable container (not out of a
// dismiss boundary), unless a link of the text lies under the point.
std::optional<uint32_t> press_target_at(const InputTables& t, Point p);

// Whether any hit region of the node contains the point: the region at `first`, then every region
// of the node in list order.
bool node_regions_contain(const InputTables& t, uint64_t node_id, Point p, std::optional<size_t> first = {});

// The window point in the element's local coordinates.
Point element_local_point(const InputTables& t, uint32_t index, Point p);

struct FocusOnPress {
  bool focus = false;
  uint32_t target = 0;
};
// Where a press on the element puts keyboard focus: a field focuses itself; a text box wrapper
// focuses its one field.
FocusOnPress focus_target_on_press(const InputTables& t, uint32_t index);

// The name of what has keyboard focus: a focused link's target, the element's own key, or the
// last segment of the focused key path.
std::optional<std::string> focused_link_target(const InputTables& t);

// The focused key path when the focused element is an editable text field.
std::optional<std::string> focused_text_input_target(const InputTables& t);

}  // namespace zarn
