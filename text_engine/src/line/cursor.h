#pragma once
// Cursors over a laid-out text: byte index and affinity snapped to atoms, the atoms beside a
// cursor on screen, caret rectangles, points to cursors, and moves by atoms and by words.
#include <cstdint>
#include <optional>
#include <string_view>

#include "text_engine/src/line/line_items.h"

namespace text_engine {

struct TextCursor {
  uint64_t index = 0;
  bool upstream = false;  // the cursor belongs to the atom that ends at `index`
  bool operator==(const TextCursor&) const = default;
};

struct CaretRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct VisualClusters {
  std::optional<AtomView> left, right;
};

struct AtomX {
  bool found = false;
  double x = 0;  // the left edge, from the line's content start
};

// A line's atom or in-flow box with its absolute left edge and width, in visual order.
struct PlacedAtom {
  std::optional<AtomView> atom;  // none for a box
  uint64_t box = 0;
  float x = 0, width = 0;
};

std::vector<PlacedAtom> placed_line_atoms(const TextLayout& layout, uint32_t line);

std::optional<AtomView> cluster_at_byte_index(const TextLayout& layout, uint64_t index);
TextCursor cursor_from_byte_index(const TextLayout& layout, uint64_t index, bool upstream);
VisualClusters visual_clusters(const TextLayout& layout, TextCursor cursor);
std::optional<AtomView> next_visual_atom(const AtomView& a);
std::optional<AtomView> previous_visual_atom(const AtomView& a);
AtomX atom_x(const AtomView& a);
// With `after`, the rectangle starts at the atom's right edge, spacing included.
CaretRect cluster_rect(const AtomView& a, bool after, double width);
TextCursor cursor_move_left(const TextLayout& layout, TextCursor c);
TextCursor cursor_move_right(const TextLayout& layout, TextCursor c);

enum class CaretMotion : uint8_t { Left = 0, Right = 1, WordLeft = 2, WordRight = 3 };
TextCursor caret_move(const TextLayout& layout, TextCursor c, CaretMotion motion, uint32_t count);

CaretRect cursor_geometry(const TextLayout& layout, TextCursor c, double width);
TextCursor cursor_from_point(const TextLayout& layout, double x, double y);

struct HitTestInput {
  double x = 0, y = 0;
  double scale = 1;
  bool paragraph = false;
  bool clamp = false;          // the element asks for clamping
  double element_height = 0;   // in layout units
  // The real text of a masked (secure) field whose layout shows three-byte bullets.
  std::optional<std::string_view> masked_real_text;
};
uint64_t text_hit_test(const TextLayout& layout, const HitTestInput& in);

}  // namespace text_engine
