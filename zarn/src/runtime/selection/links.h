#pragma once
// Links inside text: their rectangles, the link under a point, and the hovered, pressed and
// focused states the text painter draws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/paint/content.h"
#include "zarn/src/runtime/selection/selectable.h"

namespace zarn {

struct SelectionView;

struct LinkRect {
  uint32_t link = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One rectangle per line piece of each link, in link order, in the frame's space.
std::vector<LinkRect> link_rects(const SelectionView& rt, uint32_t e, const TextFrame& frame);

// The link under a window point; a rectangle's right and bottom edges are outside it.
std::optional<uint64_t> link_at_point(const SelectionView& rt, uint32_t e, Point p);

LinkStates link_states(const SelectionView& rt, uint32_t e);

// Where a tooling pointer action aimed at `target` lands: the centre of the element it names
// (own key, or a key path by its last segments), else of the first piece of the first link
// with that target. Leaving elements are passed over.
std::optional<Point> target_point_for_key(const SelectionView& rt, std::string_view target);

// The states of every text with links that has one, by element index.
void link_states_table(const SelectionView& rt, std::unordered_map<uint32_t, LinkStates>& out);

// What the tooling outputs list for a link beside the elements: keyed element key + "#link-" +
// index, at the union of the link's pieces, with its target and states.
struct LinkNode {
  std::string path;
  std::optional<std::string> name;
  std::string target;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool hovered = false, pressed = false, focused = false;
};

// Every link of every live text that is not secure, in element and link order.
std::vector<LinkNode> link_ranges(const SelectionView& rt);

}  // namespace zarn
