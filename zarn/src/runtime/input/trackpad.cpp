/*
 * Finds the elements that want a trackpad gesture and queues it for them as an interaction. Every
 * entry point goes through queue, which checks the numbers, collects the targets under the point
 * and pushes nothing if there are none. The target search starts at pointer_target_under, which
 * wheel input uses as well.
 */
#include "zarn/src/runtime/input/trackpad.h"

#include <cmath>
#include <utility>

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

namespace {

constexpr float kWheelPinchScale = -200.0f;  // px of Control+wheel per unit of magnification

Handler handler_of(const ElementRecord& r, GestureKind kind) {
  const ElHandlers& h = record_handlers(r);
  switch (kind) {
    case GestureKind::Magnify: return h.on_magnify;
    case GestureKind::Rotate: return h.on_rotate;
    case GestureKind::SmartMagnify: return h.on_smart_magnify;
  }
  return {};
}

std::vector<std::string> gesture_targets(const InputTables& t, Point p, GestureKind kind) {
  std::vector<std::string> out;
  for (std::optional<uint32_t> e = pointer_target_under(t, p); e; e = element_parent(t, *e)) {
    // An element that takes no input ends the walk, so its ancestors are not offered the gesture
    // either.
    if (!takes_input(t, *e)) break;
    if (handler_of(t.elements[*e], kind)) out.push_back(t.elements[*e].key_path);
  }
  return out;
}

bool queue(const InputView& iv, GestureKind kind, float value, Point p, uint8_t phase) {
  if (!std::isfinite(value) || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  std::vector<std::string> targets = gesture_targets(iv.tables(), p, kind);
  // The false answer lets wheel_magnify report that the wheel was not used.
  if (targets.empty()) return false;
  interaction::Gesture g;
  g.candidates = std::move(targets);
  g.kind = kind;
  g.value = value;
  g.point = p;
  g.phase = phase;
  push_interaction(iv.input.interactions, std::move(g));
  return true;
}

}  // namespace

std::optional<uint32_t> pointer_target_under(const InputTables& t, Point p) {
  std::optional<uint32_t> under;
  // Runs from the last region back to the first hit that belongs to an element; without a hit
  // table just the viewport search below counts.
  for (size_t r = t.hits ? t.hits->regions.size() : 0; r-- > 0 && !under;) {
    const auto& region = t.hits->regions[r];
    std::optional<uint32_t> i = region_element(t, region.node_id);
    if (i && hit_rect_lookup(t, region.node_id, region.rect, p)) under = i;
  }
  std::optional<uint32_t> viewport;
  for (size_t i = t.elements.size(); i-- > 0 && !viewport;)
    if (is_scroll_viewport(t.elements[i]) && takes_input(t, uint32_t(i)) && element_hit_contains(t, uint32_t(i), p))
      viewport = uint32_t(i);
  if (!viewport) return under;
  if (!under) return viewport;
  // The viewport wins only as a descendant of the hit element. One lying elsewhere under the
  // point, such as behind a panel, must not take the pointer from what is on top.
  for (std::optional<uint32_t> a = element_parent(t, *viewport); a; a = element_parent(t, *a))
    if (*a == *under) return viewport;
  return under;
}

void gesture_magnify(const InputView& iv, float delta, Point p, uint8_t phase) {
  (void)queue(iv, GestureKind::Magnify, delta, p, phase);
}

void gesture_rotate(const InputView& iv, float delta, Point p, uint8_t phase) {
  (void)queue(iv, GestureKind::Rotate, delta, p, phase);
}

// Has no amount and no course, so it goes out as a single event with value 0 and phase 1.
void gesture_smart_magnify(const InputView& iv, Point p) { (void)queue(iv, GestureKind::SmartMagnify, 0, p, 1); }

// With the scale of -200, a dy of -100 gives a magnification of 0.5 and a dy of 50 gives -0.25.
bool wheel_magnify(const InputView& iv, Point p, float dy) {
  if (dy == 0) return false;
  return queue(iv, GestureKind::Magnify, dy / kWheelPinchScale, p, 1);
}

}  // namespace zarn
