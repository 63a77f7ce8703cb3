#include "zarn/src/tool_core/element_snapshots.h"

#include <algorithm>
#include <cmath>

#include "zarn-motion/src/looping.h"
#include "zarn-motion/src/scene/props.h"
#include "zarn-motion/src/scene/scene.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/selection/links.h"
#include "zarn/src/runtime/selection/listeners.h"

namespace zarn {

bool element_is_secure(const ElementRecord& r) {
  return (r.edit_state() && r.edit_state()->secure == 1) || (r.text.has() && r.text.get()->secure == 1);
}

namespace {

bool is_instant(const std::optional<motion::Transition>& t) { return t && t->kind == motion::TransitionKind::Instant; }

// Motion off changes everything at once, as an instant turn does for the whole window; an
// instant transition of its own changes one property at once.
uint32_t instant_bits(const ElementRecord& r) {
  uint32_t bits = r.motion_off ? 0x33 : 0;
  if (const ElProps* p = r.semantics.get(); p && is_instant(p->opacity_transition)) bits |= 0x01;
  if (const Decoration* d = r.visual.decoration.get()) {
    const MotionLook& m = d->motion;
    if (is_instant(m.blur_transition) || is_instant(m.offset_transition) || is_instant(m.scale_transition) ||
        is_instant(m.rotation_transition))
      bits |= 0x01;
    if (d->hover_transitions &&
        (d->hover_transitions->enter.kind == motion::TransitionKind::Instant ||
         d->hover_transitions->leave.kind == motion::TransitionKind::Instant))
      bits |= 0x01;
  }
  return bits;
}

// How far a press has gone: the press look's level, else how far the press scale has shrunk
// the element toward its pressed size, else 1 for the element the pointer holds down inside.
float press_progress(const Runtime& rt, const ElementRecord& r, float look) {
  if (look > 0) return look;
  const auto id = motion::NodeId(r.node_id);
  if (const ElHandlers* h = r.handlers.get(); h && h->press_scale && *h->press_scale < 1.0f) {
    const float v = motion::store_value_f32(rt.commit.scene, id, motion::PropId::PressScale).value_or(1.0f);
    return std::clamp((1.0f - v) / (1.0f - *h->press_scale), 0.0f, 1.0f);
  }
  const PointerPress* p = pressing(rt.input.pointer);
  return p && !p->cancelled && p->outside == PressOutside::Inside && p->key == r.key_path ? 1.0f : 0.0f;
}

}  // namespace

std::optional<double> element_loop_phase(const Runtime& rt, const ElementRecord& r) {
  auto it = rt.commit.loops.find(motion::NodeId(r.node_id));
  if (it == rt.commit.loops.end()) return std::nullopt;
  const motion::LoopState& l = it->second;
  const double now = rt.motion_time;
  if (!motion::loop_is_running(l, now) || !(l.period > 0)) return std::nullopt;
  const double p = std::fmod(l.phase0 + std::max(now - l.start, 0.0) / l.period, 1.0);
  return p < 0 ? p + 1 : p;
}

std::vector<ElementSnapshot> collect_element_snapshots(Runtime& rt) {
  const motion::MotionScene& scene = rt.commit.scene;
  const std::vector<ElementRecord>& table = rt.build.elements;
  ElementSnapshotSources src;
  src.table = table;
  src.scene_entries = table.size();
  src.scene = [&](uint64_t node_id) -> std::optional<SnapshotSceneEntry> {
    SnapshotSceneEntry e;
    if (std::optional<motion::NodeOutput> out = scene_node_output(scene, motion::NodeId(node_id)))
      e.exiting = out->state == motion::kPublishedExiting;
    // The hover and press looks as paint reads them.
    const auto id = motion::NodeId(node_id);
    e.hover = std::clamp(motion::store_value_f32(scene, id, motion::PropId::Hover).value_or(0.0f), 0.0f, 1.0f);
    e.press = std::clamp(motion::store_value_f32(scene, id, motion::PropId::Press).value_or(0.0f), 0.0f, 1.0f);
    e.moving = motion::node_motion_live(scene, id, rt.commit.reduced_motion != 0, rt.commit.loops);
    return e;
  };
  src.painted_opacity = [&](uint32_t i) -> std::optional<float> {
    std::optional<motion::NodeOutput> out = scene_node_output(scene, motion::NodeId(table[i].node_id));
    if (!out) return std::nullopt;
    return out->opacity * table[i].visual.opacity;
  };

  // Each text's part of the text selection, from the content the listeners were built from.
  const std::shared_ptr<const SelectionContent> selection = selection_content_cached(runtime_selection_view(rt));
  src.selected_text = [&](uint32_t i) -> std::optional<std::string> {
    if (!selection) return std::nullopt;
    for (const SelectedBlock& b : selection->blocks)
      if (b.key == table[i].key_path && b.copy_text && !b.copy_text->empty()) return b.copy_text;
    return std::nullopt;
  };

  InputTables tables = runtime_input_tables(rt);
  const auto* focused = std::get_if<Focused>(&rt.input.focus.current);
  std::vector<ElementSnapshot> out;
  ElementSnapshotIter it;
  for (;;) {
    const size_t index = it.index;
    std::optional<ElementSnapshot> s = element_snapshot_next(it, src);
    if (!s) break;
    // The iterator passes over leaving elements: find the record it took.
    size_t i = index;
    while (i < table.size() && table[i].key_path != s->path) ++i;
    if (i >= table.size()) continue;
    const ElementRecord& r = table[i];
    if (r.layout_node == kNoLayoutNode) continue;  // on its way out
    s->scale = r.scale();
    if (std::optional<motion::NodeOutput> o = scene_node_output(scene, motion::NodeId(r.node_id))) s->blur = o->blur;
    s->focusable = element_is_focusable(tables, r);
    s->focused = focused && focused->key_path == r.key_path;
    s->focus_visible = s->focused && (rt.input.focus.visible || focused->highlight != 0);
    s->secure = element_is_secure(r);
    s->fill = r.visual.background;
    s->press = press_progress(rt, r, s->press);
    if (std::optional<double> phase = element_loop_phase(rt, r)) s->loop_phase = float(*phase);
    const ElProps* p = r.semantics.get();
    if (p) {
      s->trace_name = p->trace_name;
      s->trace_class = p->trace_class;
      s->trace_host = p->trace_host;
    }
    // A height that follows live content grows as it arrives; a frame that follows a live value
    // moves with it, and a place that follows one changes speed with it.
    const bool live_frame = has_live_binding(p, LiveTarget::Frame);
    s->no_pop_a = r.live_growth != 0;
    s->no_pop_b = live_frame;
    s->no_jerk = live_frame || has_live_binding(p, LiveTarget::Offset);
    s->held = rt.commit.held_nodes.count(r.node_id) != 0;
    s->instant = instant_bits(r);
    out.push_back(std::move(*s));
  }

  // A flight's source text where it is drawn: still where it was captured under reduced motion,
  // where it fades in place; otherwise on its way.
  const bool reduced = rt.commit.reduced_motion != 0;
  for (const TextMorph& m : rt.commit.text_flights) {
    const std::array<float, 4>& t = reduced ? m.text_rect : m.working_text_rect;
    const std::array<float, 4>& c = reduced ? m.clip_rect : m.working_clip_rect;
    ElementSnapshot s;
    s.path = "flight-source/" + m.destination_key;
    s.role_name = "text";
    const float x0 = std::max(t[0], c[0]), y0 = std::max(t[1], c[1]);
    s.rect = {x0, y0, std::max(x0, std::min(t[0] + t[2], c[2])), std::max(y0, std::min(t[1] + t[3], c[3]))};
    s.opacity = m.outgoing_alpha;
    s.text_part = true;
    s.trace_name = s.path;  // named by the runtime that makes it, so a trace shows it
    out.push_back(std::move(s));
  }
  for (LinkNode& l : link_ranges(runtime_selection_view(rt))) {
    ElementSnapshot s;
    s.path = std::move(l.path);
    s.role_name = "link";
    s.rect = {l.x0, l.y0, l.x1, l.y1};
    s.focused = l.focused;
    s.text_part = true;
    s.trace_name = s.path;
    s.link = SnapshotLink{std::move(l.target), std::move(l.name), l.hovered, l.pressed, l.focused};
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace zarn
