/*
 * Puts a text's boxes into drawing order in place, by a rank taken from corners and kind.
 */
#include "zarn/src/runtime/paint/text_sort.h"

#include <algorithm>

namespace zarn {

namespace {

uint32_t rank(const TextBox& b) {
  // Square corners outrank the kind: such a box gets 2 even when its low byte is 0.
  const bool square = b.radii[0] == 0 && b.radii[1] == 0 && b.radii[2] == 0 && b.radii[3] == 0;
  return square ? 2 : (b.kind & 0xFF);
}

}  // namespace

void sort_text_boxes(std::vector<TextBox>& boxes) {
  std::stable_sort(boxes.begin(), boxes.end(), [](const TextBox& a, const TextBox& b) { return rank(a) < rank(b); });
}

}  // namespace zarn
