#include "zarn/src/runtime/runtime.h"

#include <algorithm>
#include <cmath>
#include <compare>

namespace zarn {

std::span<const uint8_t> frame_exit_mask(const Runtime& rt) {
  return exit_mask_table(rt.frame.exit_mask, rt.commit.stamp, rt.build.elements.size());
}

std::span<const std::optional<ElementBox>> frame_boxes(const Runtime& rt) {
  if (rt.frame.boxes_stamp != rt.commit.stamp || rt.frame.boxes.size() != rt.build.elements.size()) return {};
  return rt.frame.boxes;
}

void modal_scope_refresh(Runtime& rt) {
  modal_scope_flags_update(rt.input.modal, runtime_input_tables(rt));
  rt.painting.modal_stamp = rt.commit.stamp;
}

namespace {

// The title-bar tracker lives with the runtime; the pointer paths reach it through here.
void bind_neighbours(Runtime& rt) {
  InputNeighbours& n = rt.neighbours;
  if (n.titlebar) return;
  Runtime* r = &rt;
  n.titlebar = [r](const TitlebarEvent& e) { titlebar_press_track(r->titlebar, e); };
  n.titlebar_clear_result = [r] { r->titlebar.result.reset(); };
}

}  // namespace

InputTables runtime_input_tables(Runtime& rt) {
  bind_neighbours(rt);
  InputTables t;
  t.elements = rt.build.elements;
  t.scene = &rt.commit.scene;
  t.exit_mask = frame_exit_mask(rt);
  t.hits = &rt.frame.hits;
  t.boxes = frame_boxes(rt);
  t.scale_factor = rt.request.scale;
  t.window_width = rt.request.viewport_w;
  t.window_height = rt.request.viewport_h;
  t.now = rt.now;
  t.focus = &rt.input.focus;
  t.modal = &rt.input.modal;
  t.retained_edits = &rt.build.subtree_scan;
  t.neighbours = &rt.neighbours;
  t.titlebar_height = rt.titlebar_height;
  t.full_keyboard_access = rt.full_keyboard_access == 1;
  t.link_focus = rt.link_focus;
  t.handler_seed.state = rt.state;
  t.handler_seed.frame_time = rt.now;
  t.handler_seed.clock_time = rt.now;
  t.handler_seed.modifiers = rt.input.pointer.current_modifiers;
  t.handler_seed.focus_shown = rt.input.focus.visible;
  if (const auto* f = std::get_if<Focused>(&rt.input.focus.current)) t.handler_seed.focus_name = f->key_path;
  t.handler_seed.tracing = rt.input.trace.active();
  t.handler_seed.marks = rt.mark_values.has_value();
  return t;
}

ScrollTables runtime_scroll_tables(Runtime& rt) {
  ScrollTables t;
  t.elements = rt.build.elements;
  t.scene = &rt.commit.scene;
  t.exit_mask = frame_exit_mask(rt);
  t.key_to_node = &rt.build.ids.by_path;
  t.node_to_element = &rt.build.id_index;
  t.painted_rects = frame_boxes(rt);
  t.table_stamp = rt.commit.stamp;
  t.now = rt.now;
  t.reduced_motion = rt.commit.reduced_motion != 0;
  t.viewport_width = rt.request.viewport_w;
  t.viewport_height = rt.request.viewport_h;
  return t;
}

void deadline_insert(std::vector<double>& deadlines, double t) {
  t += 0.0;  // a negative zero becomes zero
  auto less = [](double a, double b) { return std::strong_order(a, b) < 0; };
  auto it = std::lower_bound(deadlines.begin(), deadlines.end(), t, less);
  if (it != deadlines.end() && std::strong_order(*it, t) == 0) return;
  deadlines.insert(it, t);
}

}  // namespace zarn
