#include "zarn/src/runtime/input/gesture.h"

#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {

namespace {

uint8_t button_bit(PointerButton b) {
  switch (b) {
    case PointerButton::Middle: return kButtonMiddle;
    case PointerButton::Back: return kButtonBack;
    case PointerButton::Forward: return kButtonForward;
    case PointerButton::Other: return kButtonOther;
    default: return 0;
  }
}

// The element of the topmost hit region under the point, leaving and hidden ones included.
std::optional<uint32_t> topmost_element(const InputTables& t, Point p) {
  if (!t.hits) return std::nullopt;
  const auto& regions = t.hits->regions;
  for (size_t n = regions.size(); n-- > 0;) {
    if (hit_rect_lookup(t, regions[n].node_id, regions[n].rect, p)) return region_element(t, regions[n].node_id);
  }
  return std::nullopt;
}

}  // namespace

void press_candidate_store(PointerState& p, PointerPress press) { p.press_state = press_state::Pressing{std::move(press)}; }

void pointer_button_press(InputState& s, const InputTables& t, PointerButton button, uint16_t extra, Point p) {
  if (button == PointerButton::Primary) {
    pointer_press(s, t, p);
    return;
  }
  if (button == PointerButton::Secondary) {
    if (t.neighbours && t.neighbours->secondary_press) t.neighbours->secondary_press(p);
    return;
  }
  PointerState& ps = s.pointer;
  if (pressing(ps)) return;
  ps.pointer_position = p;
  if (t.neighbours && t.neighbours->tooltip_activity) t.neighbours->tooltip_activity(std::nullopt);

  const uint8_t bit = button_bit(button);
  std::optional<uint32_t> target;
  for (std::optional<uint32_t> e = topmost_element(t, p); e;) {
    const ElementRecord& r = t.elements[*e];
    if (is_exit_masked(t, *e) || r.hidden || (t.modal && t.modal->outside(*e))) break;
    const ElHandlers& h = record_handlers(r);
    if ((h.button_mask & bit) != 0 && (h.on_press || h.on_drag)) {
      target = e;
      break;
    }
    e = r.parent && *r.parent < t.elements.size() ? std::optional<uint32_t>(uint32_t(*r.parent)) : std::nullopt;
  }
  if (!target) return;

  const ElementRecord& r = t.elements[*target];
  PointerPress press;
  press.key = r.key_path;
  press.text_input_position = text_input_position(t, p);
  press.local = element_local_point(t, *target, p);
  press.element_size = {r.abs_rect[2] - r.abs_rect[0], r.abs_rect[3] - r.abs_rect[1]};
  press.press_local = press.local;
  press.click_count = 1;
  press.window = p;
  press.press_point = p;
  press.press_time = t.now;
  press.button = uint16_t(button);
  press.extra_button = extra;
  if (record_handlers(r).on_drag) {
    push_interaction(s.interactions,
                     interaction::Drag{r.key_path, drag_event_of(t, press, *target, p, DragPhase::Start)});
  }
  press_counter_forget(ps.press_counter);
  press_candidate_store(ps, std::move(press));
}

}  // namespace zarn
