/*
 * Compares transformed rectangles with those last reported and queues an event for each real move.
 * A pass builds a fresh table from its entries and swaps it in at the end, so an element missing
 * from one pass counts as new when it returns.
 */
#include "zarn/src/runtime/layout_read/layout_read.h"

#include <algorithm>
#include <cmath>

namespace zarn {

bool layout_read_changed(const LayoutReadTable& table, uint64_t id, ReadRect r) {
  auto it = table.find(id);
  if (it == table.end()) return true;
  const ReadRect& o = it->second;
  return std::fabs(o.x - r.x) > 0.5f || std::fabs(o.y - r.y) > 0.5f ||
         std::fabs(o.width - r.width) > 0.5f || std::fabs(o.height - r.height) > 0.5f;
}

bool layout_read_pass(LayoutReadTable& table, std::span<const LayoutReadEntry> entries,
                      LayoutReadTransform t, bool quiet, bool window,
                      std::vector<LayoutEvent>& queue, uint64_t turn, uint32_t turn_seq) {
  LayoutReadTable fresh;
  fresh.reserve(table.size());
  bool queued = false;
  for (const LayoutReadEntry& e : entries) {
    ReadRect r{t.offset_x + t.scale * e.rect.x, t.offset_y + t.scale * e.rect.y,
               t.scale * e.rect.width, t.scale * e.rect.height};
    // Movement during a quiet pass becomes the new baseline and is not reported later.
    if (quiet) {
      fresh[e.id] = r;
      continue;
    }
    if (!layout_read_changed(table, e.id, r)) {
      // Drift is measured against the last reported value, so keep it.
      fresh[e.id] = table.at(e.id);
      continue;
    }
    uint8_t kind = window ? kEventWindowLayout : kEventElementLayout;
    if (window) {
      std::erase_if(queue, [&](const LayoutEvent& q) {
        return q.kind == kEventWindowLayout && q.key_path == e.key_path;
      });
    }
    queue.push_back({kind, std::string(e.key_path), r, turn, turn_seq});
    queued = true;
    fresh[e.id] = r;
  }
  table = std::move(fresh);
  return queued;
}

ReadTarget layout_read_parse_target(std::string_view name) {
  if (!name.empty() && name.front() == '\x01') {
    std::string_view rest = name.substr(1);
    if (rest == "selection") return {ReadTargetKind::kSelection, {}};
    // A marker followed by anything else falls through and is treated as a plain path, marker
    // included.
    if (rest.substr(0, 7) == "window:") return {ReadTargetKind::kWindow, rest.substr(7)};
  }
  return {ReadTargetKind::kPath, name};
}

int32_t tool_center_on_display(int32_t display_origin, float display_size, float window_size) {
  // Origin 100, display 1920 and window 801 give 559.5, rounded to 560, so 660. A window larger
  // than the display gives a negative offset.
  return display_origin + int32_t(std::round((display_size - window_size) * 0.5f));
}

}  // namespace zarn
