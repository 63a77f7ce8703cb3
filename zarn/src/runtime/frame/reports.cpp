/*
 * Tells elements with an on_visible handler when they come into or go out of sight, by comparing
 * this frame's visibility with the remembered one and queueing an interaction for each difference.
 */
#include "zarn/src/runtime/frame/reports.h"

#include <algorithm>

namespace zarn {

bool rect_visible(Vec4 r, VisibleArea a) {
  const float vw = std::min(r.x + r.z, a.width) - std::max(r.x, 0.0f);
  const float vh = std::min(r.y - a.top + r.w, a.height) - std::max(r.y - a.top, 0.0f);
  if (!(vw > 0) || !(vh > 0)) return false;
  // Half of the smaller area must show, so an element larger than the view can still count: 100 by
  // 1000 in a view of 100 by 300 needs 15000, that is 150 of its height.
  return vw * vh >= 0.5f * std::min(r.z * r.w, a.width * a.height);
}

bool visibility_reports(std::span<const ElementRecord> elements, std::span<const Vec4> painted,
                        std::span<const uint8_t> exit_mask, VisibleArea area,
                        std::unordered_map<uint64_t, bool>& memory, InteractionQueue& queue) {
  if (memory.empty()) {
    bool any = false;
    for (const ElementRecord& r : elements) any = any || (r.handlers.get() && r.handlers.get()->on_visible);
    if (!any) return false;
  }
  std::unordered_map<uint64_t, bool> now;
  bool queued = false;
  for (size_t i = 0; i < elements.size() && i < painted.size(); ++i) {
    const ElementRecord& r = elements[i];
    const ElHandlers* h = r.handlers.get();
    if (!h || !h->on_visible || (i < exit_mask.size() && exit_mask[i])) continue;
    const bool visible = rect_visible(painted[i], area);
    now[r.node_id] = visible;
    auto before = memory.find(r.node_id);
    // An element met for the first time is reported only if visible; hidden is the assumed start.
    if (before == memory.end() ? visible : before->second != visible) {
      push_interaction_replacing(queue, interaction::Visible{r.key_path, visible});
      queued = true;
    }
  }
  memory = std::move(now);
  return queued;
}

}  // namespace zarn
