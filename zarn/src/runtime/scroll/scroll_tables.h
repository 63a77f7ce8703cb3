#pragma once
// What scrolling reads of a window's runtime besides its own state: the element table with its
// key and node maps, the motion scene (which elements are live, their animated frames, their
// tracks), this frame's painted rectangles, paint scales and painted flags, the clock, the
// reduced-motion setting and the viewport size; and the questions every scroll Part asks of them.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn-base/src/id_index.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/el/text_content.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/key_index/key_index.h"

namespace zarn {

// A rectangle in window logical pixels: left, top, right, bottom.
struct SubtreeEnds;

struct ScrollRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct ScrollTables {
  std::span<const ElementRecord> elements;
  const motion::MotionScene* scene = nullptr;
  std::span<const uint8_t>
      exit_mask;  // this frame's cache; used while its length matches the table
  // Key path -> stable node id and stable node id -> element index; scanned when absent.
  const std::unordered_map<std::string, uint64_t>* key_to_node = nullptr;
  const IdIndex* node_to_element = nullptr;
  const KeyIndex* key_index = nullptr;  // given only while current for `elements`
  // Per element, as painted at the last frame update (scroll offsets and sticky shifts applied).
  std::span<const std::optional<ElementBox>> painted_rects;
  std::span<const float> paint_scale;  // per element; an index past the end has no entry
  std::span<const float> sticky_shift;  // per element, how far the last paint pushed it; empty: none
  std::span<const uint8_t> painted;    // per element: the last paint drew it
  bool painted_once = false;
  std::optional<uint64_t> table_stamp;  // changes with every new table; absent: unknown
  bool no_viewports = false;  // the commit found no scroll viewport in the table; false: look
  // The table's scroll viewports in table order, as the commit found them; none: look.
  const std::vector<uint32_t>* viewports = nullptr;
  SubtreeEnds* subtree_ends = nullptr;  // filled as asked while `table_stamp` is known; none: scanned
  double now = 0;  // runtime clock, s
  bool reduced_motion = false;
  float viewport_width = 0;
  float viewport_height = 0;
  // The text rectangles of a byte range of an element's text, bounded, in window logical pixels
  // (selection's text geometry); absent: links have no place.
  std::function<std::optional<ScrollRect>(uint32_t element, ByteRange range)> text_range_bounds;
};

// An element's `scroll_setting` (2: not a viewport; bit 0: sticks to its end) and `scroll_axes`
// (0 vertical, 1 horizontal, other values both).
uint8_t scroll_setting_of(const ElementRecord& r);
uint8_t scroll_axes_of(const ElementRecord& r);
inline bool is_scroll_viewport(const ElementRecord& r) { return scroll_setting_of(r) != 2; }
inline bool is_vertical_viewport(const ElementRecord& r) {
  return is_scroll_viewport(r) && scroll_axes_of(r) != 1;
}
inline bool is_horizontal_viewport(const ElementRecord& r) {
  return is_scroll_viewport(r) && scroll_axes_of(r) != 0;
}
// The element's virtual stack record, when it is one.
const VirtualStackSpec* virtual_stack_of(const ElementRecord& r);

std::optional<uint32_t> parent_index(const ScrollTables& t, uint32_t i);
bool scroll_exit_masked(const ScrollTables& t, uint32_t i);
std::optional<uint32_t> element_of_node(const ScrollTables& t, uint64_t node_id);
std::optional<uint64_t> node_of_key(const ScrollTables& t, std::string_view key_path);
// The first element whose key path is exactly `key_path`, leaving or not.
std::optional<uint32_t> element_with_path(const ScrollTables& t, std::string_view key_path);
// The nearest vertical scroll viewport above the element (its parent first).
std::optional<uint32_t> vertical_viewport_above(const ScrollTables& t, uint32_t i);
float paint_scale_of(const ScrollTables& t, uint32_t i, float none = 1.0f);

// The scene node of an element's stable id, when it has one.
const motion::SceneNode* scene_node_of(const ScrollTables& t, uint64_t node_id);

}  // namespace zarn
