#pragma once
// The unseen-presence walk taken only as far as the element pass has come (not part of the
// runtime's interface). An element's answer waits for its own subtree, which follows it in the
// table, so a pass that asks in table order keeps the walk a few records ahead of it: the walk
// reads the lines the pass is about to read, instead of the whole table before the pass begins.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zarn/src/runtime/commit/apply.h"
#include "zarn/src/runtime/element_motion/unseen_presence.h"

namespace zarn {

// How many records the walk takes at a time past the one asked for.
inline constexpr size_t kUnseenWalkStride = 16;

struct UnseenWalk {
  const UnseenInputs* in = nullptr;
  UnseenBuffers* buffers = nullptr;
  std::span<const ElementRecord> table, old;
  std::span<const uint8_t> hidden;
  std::span<const std::array<float, 4>> drawn;  // empty when the paint's rectangles do not cover `old`
  std::span<const float> sticky;                // empty when nothing stuck or it does not cover `old`
  uint8_t* candidate = nullptr;                 // per new element: new, or hidden last frame
  const uint8_t* visible = nullptr;             // per new element: it or a descendant is in sight
  OldIndexCursor cursor;
  size_t done = 0;  // the records walked
};

// Starts a walk over `in`, which outlives it, writing `unseen`'s bytes as candidates. False when
// nothing can be unseen: then none is, and `unseen` is empty.
bool unseen_walk_begin(UnseenWalk& w, const UnseenInputs& in, UnseenBuffers& buffers, std::vector<uint8_t>& unseen);
// Walks the records before `end`.
void unseen_walk_to(UnseenWalk& w, size_t end);
// Walks on past the subtree of element `i`: it ends at the first record whose parent comes
// before `i`.
void unseen_walk_past(UnseenWalk& w, uint64_t i);

// Whether new element `i` comes in unseen. Inline: the pass asks it of element after element,
// and most often the walk is already past the element's subtree.
inline bool unseen_walk_at(UnseenWalk& w, uint64_t i) {
  if (i >= w.table.size()) return false;
  if (w.done <= i) {
    unseen_walk_past(w, i);
  } else if (w.done < w.table.size()) {
    const std::optional<uint64_t>& parent = w.table[w.done].parent;
    if (parent && *parent >= i) unseen_walk_past(w, i);
  }
  return w.candidate[i] && !w.visible[i];
}

}  // namespace zarn
