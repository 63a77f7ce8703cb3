#include "zarn/src/runtime/runtime.h"

#include <algorithm>
#include <cmath>
#include <compare>

namespace zarn {

InputTables runtime_input_tables(Runtime& rt) {
  InputTables t;
  t.elements = rt.build.elements;
  t.scene = &rt.commit.scene;
  t.exit_mask = rt.frame.exit_mask;
  t.hits = &rt.frame.hits;
  t.boxes = rt.frame.boxes;
  t.scale_factor = rt.request.scale;
  t.window_width = rt.request.viewport_w;
  t.window_height = rt.request.viewport_h;
  t.now = rt.now;
  t.focus = &rt.input.focus;
  t.modal = &rt.input.modal;
  t.retained_edits = &rt.build.subtree_scan;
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
  t.exit_mask = rt.frame.exit_mask;
  t.key_to_node = &rt.build.ids.by_path;
  t.node_to_element = &rt.build.id_index;
  t.painted_rects = rt.frame.boxes;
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
