/*
 * Compares where each element was painted with what the previous call remembered, and queues an
 * interaction where the answer changed. Both report functions walk elements and painted rectangles
 * in step by index, pass over those set in the exit mask, and build a fresh memory that replaces
 * the old one at the end. An element that is gone or leaving therefore loses its entry without a
 * last report.
 */
#include "zarn/src/runtime/frame_end/reports.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zarn {

// A 200 by 100 rectangle at x = -100 in an 800 by 600 area shows 100 by 100: 10000 meets the limit
// of 0.5 * 20000, so it counts as visible.
bool rect_visible(Vec4 r, VisibleArea a) {
  const float vw = std::min(r.x + r.z, a.width) - std::max(r.x, 0.0f);
  const float vh = std::min(r.y - a.top + r.w, a.height) - std::max(r.y - a.top, 0.0f);
  // Without this exit two negative overlaps would multiply to a positive area; the negated test
  // also turns NaN away.
  if (!(vw > 0) || !(vh > 0)) return false;
  return vw * vh >= 0.5f * std::min(r.z * r.w, a.width * a.height);
}

bool visibility_reports(std::span<const ElementRecord> elements, std::span<const Vec4> painted,
                        std::span<const uint8_t> exit_mask, VisibleArea area,
                        std::unordered_map<uint64_t, bool>& memory, InteractionQueue& queue) {
  // With entries left, the walk runs even when no handler remains, since that is what clears them.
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
    // An element without an entry is treated as hidden before: it reports only if visible, but its
    // answer is remembered either way.
    if (before == memory.end() ? visible : before->second != visible) {
      push_interaction_replacing(queue, interaction::Visible{r.key_path, visible});
      queued = true;
    }
  }
  memory = std::move(now);
  return queued;
}

namespace {

bool moved(const Vec4& a, const Vec4& b) {
  auto far = [](float x, float y) { return std::fabs(x - y) > 0.5f; };  // NaN is no move
  return far(a.x, b.x) || far(a.y, b.y) || far(a.z, b.z) || far(a.w, b.w);
}

// The laid-out rectangle through the scales of the element and its ancestors.
Vec4 reported_rect(std::span<const ElementRecord> elements, size_t i) {
  const ElementRecord& r = elements[i];
  float s = 1;
  // abs_rect holds corners, the result a position and size: corners 40, 0, 120, 40 under two
  // scales of 0.5 give 10, 0, 20, 10.
  for (std::optional<uint64_t> k = i; k && *k < elements.size(); k = elements[*k].parent) s *= elements[*k].scale();
  return {r.abs_rect[0] * s, r.abs_rect[1] * s, (r.abs_rect[2] - r.abs_rect[0]) * s,
          (r.abs_rect[3] - r.abs_rect[1]) * s};
}

}  // namespace

bool drawn_layout_reports(std::span<const ElementRecord> elements, std::span<const Vec4> painted,
                          std::span<const uint8_t> exit_mask, bool settled, bool reads_suspended,
                          std::unordered_map<uint64_t, DrawnLayoutMemory>& memory, InteractionQueue& queue) {
  std::unordered_map<uint64_t, DrawnLayoutMemory> kept;
  bool queued = false;
  for (size_t i = 0; i < elements.size() && i < painted.size(); ++i) {
    const ElementRecord& r = elements[i];
    const ElHandlers* h = r.handlers.get();
    if (!h || !h->on_drawn_layout_tx || (i < exit_mask.size() && exit_mask[i])) continue;
    if (!settled) continue;  // its entry goes; it is reported afresh once it rests
    const Vec4 now_painted = painted[i];
    const Vec4 now_reported = reported_rect(elements, i);
    auto before = memory.find(r.node_id);
    bool report = false;
    DrawnLayoutMemory entry{now_painted, now_reported};
    if (before == memory.end()) {
      report = !reads_suspended;
    } else if (!moved(before->second.painted, now_painted)) {
      // Keeping the old entry keeps the baseline: two drifts of 0.3 make 0.6 and are reported.
      entry = before->second;  // drifts below half a pixel add up
    } else if (!moved(before->second.reported, now_reported)) {
      // Only the painted place changed, not the layout, so this goes out even while reads are
      // suspended.
      report = true;
    } else {
      report = !reads_suspended;
    }
    // A change held back by suspension becomes the new baseline here, so it is not reported later
    // by itself.
    kept[r.node_id] = entry;
    if (report) {
      push_interaction_replacing(queue, interaction::DrawnLayoutTx{
                                            r.key_path, {now_painted.x, now_painted.y, now_painted.z, now_painted.w}});
      queued = true;
    }
  }
  memory = std::move(kept);
  return queued;
}

}  // namespace zarn
