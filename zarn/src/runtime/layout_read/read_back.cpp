/*
 * Collects the elements that have a layout handler, resolves their rectangles, lets the layout
 * pass pick out those that moved, and turns its events into queued interactions. The view is
 * const, but its reference members write through to the runtime's table, handler cache and queue.
 */
#include "zarn/src/runtime/layout_read/read_back.h"

#include <algorithm>
#include <array>
#include <vector>

#include "zarn/src/runtime/layout_read/layout_read.h"
#include "zarn/src/runtime/layout_read/resolve_target.h"
#include "zarn/src/runtime/elements/element_record.h"

namespace zarn {

namespace {

bool has_layout_handler(const ElementRecord& r) {
  const ElHandlers* h = r.handlers.get();
  return h && h->on_layout_tx;
}

bool has_window_layout_handler(const ElementRecord& r) {
  const ElHandlers* h = r.handlers.get();
  return h && h->on_window_layout_tx;
}

}  // namespace

std::optional<ReadRect> selection_read_rect(std::span<const SelectionRect> rects) {
  if (rects.empty()) return std::nullopt;
  // Rectangles (10, 20, 30, 10) and (5, 30, 50, 10) give edges 5, 20, 55 and 40, so the result is
  // (5, 20, 50, 20).
  float x0 = rects[0].x, y0 = rects[0].y, x1 = x0 + rects[0].width, y1 = y0 + rects[0].height;
  for (const SelectionRect& r : rects) {
    x0 = std::min(x0, r.x), y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.width), y1 = std::max(y1, r.y + r.height);
  }
  return ReadRect{x0, y0, x1 - x0, y1 - y0};
}

bool layout_read_back(const LayoutReadBackView& v) {
  LayoutReadTable& table = v.table;
  const std::span<const ElementRecord> el = v.elements;
  const auto handled = v.window ? has_window_layout_handler : has_layout_handler;
  // Handlers change only with a commit; an idle frame costs no walk.
  if (v.handlers_stamp != v.commit_stamp) {
    v.handlers_stamp = v.commit_stamp;
    // The commit's answer is used for the element pass only; the window pass scans the table
    // itself.
    v.handlers = v.committed_handlers && !v.window ? *v.committed_handlers : std::any_of(el.begin(), el.end(), handled);
  }
  // A table that still holds rectangles must go on to the pass, which empties it once no element
  // is handled.
  if (!v.handlers && table.empty()) return false;
  const std::span<const uint8_t> mask = v.exit_mask;
  const ReadBackInputs& in = v.inputs;
  std::vector<LayoutReadEntry> entries;
  for (uint32_t i = 0; i < el.size(); ++i) {
    // The mask may be shorter than the table, and elements past its end count as not exiting. A
    // masked element also loses its remembered rectangle.
    if (!handled(el[i]) || (i < mask.size() && mask[i])) continue;
    entries.push_back({el[i].node_id, el[i].key_path, layout_read_resolve_target(el, i, true, in)});
  }
  if (entries.empty() && table.empty()) return false;
  std::vector<LayoutEvent> events;
  // The event list is local and starts empty, so the pass can only replace window events queued
  // within this call. Reports from earlier frames are replaced when pushed below.
  layout_read_pass(table, entries, v.transform, v.suspended, v.window, events, 0, 0);
  for (LayoutEvent& e : events) {
    const std::array<float, 4> rect{e.rect.x, e.rect.y, e.rect.width, e.rect.height};
    if (!v.window) {
      push_interaction(v.interactions, interaction::LayoutTx{std::move(e.key_path), rect});
      continue;
    }
    // A report still queued for the same element is stale: only the latest is delivered.
    push_interaction_replacing(v.interactions, interaction::LayoutSnapshot{std::move(e.key_path), rect});
  }
  // Moving the key paths out leaves the number of events unchanged.
  return !events.empty();
}

}  // namespace zarn
