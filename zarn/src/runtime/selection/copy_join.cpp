/*
 * Joins the copy texts of the selected ranges into one string, with a tab between blocks side by
 * side and newlines between others. copy_join_ranges feeds copy_join in order, and CopyJoin
 * carries what the next separator depends on. copy_join returns true once the limit cuts the text;
 * copy_join_finish then moves the text out, so a CopyJoin serves for one result.
 */
#include "zarn/src/runtime/selection/copy_join.h"

#include <algorithm>

#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/anchors.h"

namespace zarn {

bool copy_join(CopyJoin& join, const TextContent& text, uint64_t a, uint64_t b,
               std::string_view block, bool inline_block, size_t limit) {
  static const TextCopyOptions kDefaults;
  const TextExtras* x = text.extras.get();
  const TextCopyOptions& options = x ? x->copy : kDefaults;
  std::string sep;
  if (join.block_count > 0) {
    if (inline_block) {
      sep = "\t";
    } else {
      const size_t n =
          std::max<size_t>(std::max(join.previous_newlines_after, options.newlines_before), 1);
      size_t t = 0;
      while (t < join.text.size() && join.text[join.text.size() - 1 - t] == '\n') ++t;
      // Newlines already at the end count: if two are wanted and the text ends in one, one is
      // added.
      if (t < n) sep.assign(n - t, '\n');
    }
  }
  // A selection starting inside bytes a copy leaves out still starts the text.
  const bool prefixed = options.prefix && a < b && a <= copyable_bounds(text).first;
  if (prefixed) sep += *options.prefix;
  if (join.block_count == 0) join.first_prefix_length = prefixed ? options.prefix->size() : 0;
  ++join.block_count;
  join.previous_newlines_after = options.newlines_after;
  // Separator and prefix go in whole or not at all, and the subtraction below cannot wrap.
  if (join.text.size() + sep.size() > limit) return true;
  join.text += sep;
  const size_t room = limit - join.text.size();
  if (block.size() <= room) {
    join.text += block;
    return false;
  }
  // Backs up to a character boundary: with room 4 and a three-byte character starting at byte 3,
  // the cut is 3.
  size_t cut = room;
  while (cut > 0 && !is_char_boundary(block, cut)) --cut;
  join.text += block.substr(0, cut);
  return true;
}

std::string copy_join_finish(CopyJoin& join) {
  // A single block comes out without its prefix; with two or more, the first keeps it.
  if (join.block_count == 1 && join.first_prefix_length > 0)
    join.text.erase(0, join.first_prefix_length);
  return std::move(join.text);
}

namespace {

struct Rect {
  float x0, y0, x1, y1;
};

Rect block_rect(const SelectionView& rt, uint32_t e) {
  const TextFrame f = element_text_frame(rt, e);
  return {f.x0, f.y0, f.x1, f.y1};
}

}  // namespace

bool blocks_inline(const SelectionView& rt, uint32_t previous, uint32_t next) {
  const Rect p = block_rect(rt, previous), q = block_rect(rt, next);
  // After a block at x 0 to 100 and y 0 to 20, one at x 108 and y 0 is inline, and one at y 20 is
  // not.
  return q.x0 >= p.x1 - 0.5f && q.y0 < p.y1 - 0.5f;
}

JoinedCopy copy_join_ranges(const SelectionView& rt, std::span<const SelectedRange> ranges,
                            size_t limit) {
  CopyJoin join;
  JoinedCopy out;
  std::optional<uint32_t> previous;
  for (const SelectedRange& r : ranges) {
    const TextContent* t = rt.elements.at(r.element).text.get();
    if (!t) continue;
    std::optional<std::string> block = copyable_range_text(*t, r.start, r.end);
    if (!block) continue;
    const bool in_row = previous && blocks_inline(rt, *previous, r.element);
    // Ranges skipped above leave this alone, so the next block is compared with the last one
    // joined.
    previous = r.element;
    if (copy_join(join, *t, r.start, r.end, *block, in_row, limit)) {
      out.truncated = true;
      break;
    }
  }
  out.text = copy_join_finish(join);
  return out;
}

}  // namespace zarn
