#include "zarn/src/runtime/frame_update.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>

#include "zarn-base/src/saturate.h"
#include "zarn-motion/src/scene/tick.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn-motion/src/store/step.h"
#include "zarn/src/el/flags.h"
#include "zarn/src/runtime/elements/exit_mask.h"
#include "zarn/src/runtime/frame_end/flights_keep.h"
#include "zarn/src/runtime/frame_end/frame_end.h"
#include "zarn/src/runtime/frame_end/frame_index_tree.h"
#include "zarn/src/runtime/frame_end/group_rests.h"
#include "zarn/src/runtime/frame_end/post_paint.h"
#include "zarn/src/runtime/frame_end/live_tick.h"
#include "zarn/src/runtime/frame_end/reports.h"
#include "zarn/src/runtime/frame_end/text_flights.h"
#include "zarn/src/runtime/input/focus_paint.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/layout_read/read_back.h"
#include "zarn/src/runtime/element_motion/live_bindings.h"
#include "zarn/src/runtime/element_motion/loop_offsets.h"
#include "zarn/src/runtime/paint/content.h"
#include "zarn/src/instance/instance.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/native_surface/surface.h"
#include "zarn/src/runtime/key_index/flight_key.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/selection/caret.h"
#include "zarn/src/runtime/selection/links.h"
#include "zarn/src/runtime/selection/service.h"
#include "zarn/src/runtime/scroll/edges.h"
#include "zarn/src/runtime/scroll/observers.h"
#include "zarn/src/runtime/scroll/offsets.h"
#include "zarn/src/runtime/scroll/timers.h"
#include "zarn/src/runtime/scroll/visible_rows.h"
#include "zarn/src/runtime/scroll/virtual_stack.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/runtime/frame_end/live_text.h"
#include "zarn/src/text/text_frame.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/telemetry/hooks.h"
#include "zarn/src/telemetry/telemetry.h"
#include "zarn/src/telemetry/perf_warn/commit_budget.h"

namespace zarn {

namespace {

void paint_order_rebuild(Runtime& rt) {
  FrameUpdateState& f = rt.painting;
  std::vector<uint32_t> lifted;
  for (const TravelListEntry& t : rt.commit.travel) {
    auto it = rt.build.id_index.find(t.node);
    if (it != rt.build.id_index.end()) lifted.push_back(it->second);
  }
  PaintOrderInputs in;
  in.elements = rt.build.elements;
  in.lifted = lifted;
  in.has_sticky = rt.commit.summary.has_sticky != 0;
  in.has_top_layer = f.has_top_layer;
  in.has_z_order = f.has_z_order;
  frame_index_tree(in, f.paint_order);
  f.paint_order_stamp = rt.commit.stamp;
}

void summary_refresh(Runtime& rt) {
  FrameUpdateState& f = rt.painting;
  f.has_top_layer = false;
  f.has_z_order = false;
  for (const ElementRecord& r : rt.build.elements) {
    f.has_top_layer |= (r.tail_flags & kTailTopLayer) != 0;
    f.has_z_order |= element_z_order(r) != 0;
  }
}

// Everything outside the scene a paint reads that can change without a commit. A frame whose
// scene resolved nothing and whose inputs match the last paint's leaves the stream as it is.
uint64_t paint_inputs_word(const Runtime& rt) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  auto bits = [](double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
  };
  mix(rt.commit.stamp);
  mix(rt.selection_revision);
  // A link's pressed look follows the press.
  if (const PointerPress* p = pressing(rt.input.pointer); p && p->link) mix(p->link_index + 1);
  mix(bits(rt.request.viewport_w));
  mix(bits(rt.request.viewport_h));
  mix(bits(rt.request.scale));
  mix(rt.request.dark);
  mix(rt.input.focus.visible);
  mix(rt.show_focusable);
  if (const std::string* k = focused_key(rt.input.focus)) mix(std::hash<std::string>{}(*k));
  for (const auto& [node, s] : rt.build.scroll.states) {
    mix(node);
    mix(bits(s.offset));
    mix(bits(s.x_offset));
  }
  // Hover follows the pointer; a tooltip shows where it rests.
  if (const std::optional<Point>& p = rt.input.pointer.pointer_position) {
    mix(bits(p->x));
    mix(bits(p->y));
  } else {
    mix(0x9e3779b97f4a7c15ull);
  }
  mix(rt.input.tooltip.phase.index());
  // The open pop-up menu lies over the rest, its highlighted row filled.
  if (const std::optional<PopupShown>& menu = rt.popup_menus.shown) {
    mix(reinterpret_cast<uintptr_t>(rt.popup_menus.open.get()));
    mix(menu->highlighted.value_or(SIZE_MAX));
  } else {
    mix(0);
  }
  // Loops are sampled at the animation clock.
  if (!rt.commit.loops.empty()) mix(bits(rt.motion_time));
  return h;
}

// The word reveals the commit scheduled, as the text painter reads them: each word's start and
// the motion-clock time it appears, on the element's own clock.
void reveal_tables(Runtime& rt) {
  ContentPaint& f = *rt.painting.content;
  f.reveal_states.clear();
  f.reveal_clock_map.clear();
  f.reveal_clocks.clear();
  for (const auto& [node, w] : rt.commit.reveals) {
    if (w.words.empty()) continue;
    RevealState& s = f.reveal_states[node];
    s.fade = w.duration;
    s.entries.reserve(w.words.size());
    for (const RevealWord& word : w.words) s.entries.emplace_back(word.start, word.time);
    f.reveal_clocks.push_back(motion::store_node_clock_time(rt.commit.scene.store, motion::NodeId(node)));
    f.reveal_clock_map[node] = uint32_t(f.reveal_clocks.size());
  }
}

// Words of a text still fading in on a clock that runs.
bool still_revealing(const Runtime& rt) {
  if (!rt.painting.content || rt.motion_speed <= 0) return false;
  const ContentPaint& f = *rt.painting.content;
  for (const auto& [node, s] : f.reveal_states) {
    auto at = f.reveal_clock_map.find(node);
    if (at == f.reveal_clock_map.end() || at->second == 0 || at->second > f.reveal_clocks.size()) continue;
    const double clock = f.reveal_clocks[at->second - 1];
    for (const auto& [start, time] : s.entries)
      if (clock - time < double(s.fade)) return true;
  }
  return false;
}

// The atlas pages the glyphs of texts in flight show: they stay until the flights land.
uint32_t flight_pinned_pages(const Runtime& rt) {
  uint32_t pinned = 0;
  for (const TextMorph& m : rt.commit.text_flights)
    for (const Instance& i : m.instances)
      if (instance_kind(i) == InstanceKind::Glyph)
        pinned |= 1u << std::min<uint32_t>(saturate_cast<uint32_t>(i.params.z), 31);
  return pinned;
}

// Input, scrolling and the next commit read where each element was painted.
void painted_tables(Runtime& rt) {
  const PaintBuildState& p = *rt.painting.paint;
  FrameUpdateState& f = rt.painting;
  const size_t n = std::min({rt.build.elements.size(), p.bounds.size(), p.visible.size(), p.states.size()});
  std::vector<std::optional<ElementBox>>& boxes = rt.frame.boxes;
  auto copy = [&](size_t i) {
    const Vec4& b = p.bounds[i];
    f.painted_opacity[i] = p.states[i].opacity1;
    f.painted_rects[i] = {b.x, b.y, b.z, b.w};
    if (p.visible[i] == 1) {
      boxes[i] = ElementBox{b.x, b.y, b.z, b.w, p.states[i].scale};
    } else {
      boxes[i].reset();
    }
  };
  // Copied from the paint before this one, the tables differ only where this paint wrote.
  const bool follows = !p.all_written && f.painted_tables_frame && *f.painted_tables_frame + 1 == p.frame &&
                       n == rt.build.elements.size() && boxes.size() == n && f.painted_opacity.size() == n &&
                       f.painted_rects.size() == n;
  rt.frame.boxes_stamp = rt.commit.stamp;
  f.painted_tables_frame = p.frame;
  if (follows) {
    for (uint32_t i : p.written) copy(i);
    return;
  }
  // Each entry is written once: the tables are as long as the last frame's or nearly.
  boxes.resize(rt.build.elements.size());
  f.painted_opacity.resize(n);
  f.painted_rects.resize(n);
  for (size_t i = 0; i < n; ++i) copy(i);
  for (size_t i = n; i < boxes.size(); ++i) boxes[i].reset();
}

// What a pointer can reach this frame: the painted candidates that are not leaving and, while a
// modal scope is open, lie inside it.
void hit_regions(Runtime& rt) {
  HitRegions& h = rt.frame.hits;
  const std::vector<ElementRecord>& el = rt.build.elements;
  hits_map_table(h, el, rt.commit.stamp);
  h.regions.clear();
  const InputTables t = runtime_input_tables(rt);
  const std::vector<HitRegion>& painted = rt.painting.paint->hit_regions;
  // Where each painted entry lands in the kept list, for the help regions' place in it.
  std::vector<uint32_t> kept_before(painted.size() + 1, 0);
  for (size_t i = 0; i < painted.size(); ++i) {
    kept_before[i] = uint32_t(h.regions.size());
    const HitRegion& r = painted[i];
    auto it = h.element_of_node.find(r.node_id);
    if (it == h.element_of_node.end()) continue;
    if (is_exit_masked(t, it->second) || rt.input.modal.outside(it->second)) continue;
    h.regions.push_back(r);
  }
  kept_before[painted.size()] = uint32_t(h.regions.size());
  h.help = rt.painting.paint->help_regions;
  for (HelpRegion& r : h.help) r.above_from = kept_before[std::min<size_t>(r.above_from, painted.size())];
}

// Nothing the last paint read has changed: the stream, the painted tables and the exit masks
// stay as they are.
bool paint_current(const Runtime& rt, bool scene_still, uint64_t word) {
  const FrameUpdateState& f = rt.painting;
  // Flights move every frame, and the frame after the last one must lose its instances.
  if (!rt.commit.text_flights.empty() || f.flights_painted) return false;
  // An animated picture's next frame is due.
  if (f.content->wake && rt.now >= f.content->wake->time) return false;
  // A tooltip comes due or fades.
  if (tooltip_repaint_due(rt.input.tooltip, rt.tooltip_style, rt.now)) return false;
  // Typing paused: the marks of the word last typed show.
  const TypingTracker& typing = f.content->typing;
  if (typing.state == TypingTracker::State::Typing && rt.now >= typing.deadline) return false;
  return scene_still && f.painted && !f.paint_again && word == f.paint_word &&
         f.paint->visible.size() == rt.build.elements.size() &&
         frame_exit_mask(rt).size() == rt.build.elements.size();
}

// The commit's summary answers for the table it was made for; a table dropped since is looked at.
PaintTreeFlags committed_tree_flags(const Runtime& rt) {
  if (!summary_stands(rt.commit)) return paint_tree_flags(rt.build.elements);
  const SummaryFlags& s = rt.commit.summary;
  PaintTreeFlags f;
  f.hover_progress = s.any_flag_bit2 != 0;
  f.detached = s.any_flag_bit5 != 0;
  f.known = true;
  f.cache_layers = s.has_cache_layers != 0;
  f.maybe_sticky = s.has_sticky != 0;
  return f;
}

// The input method's area: the middle of the caret's line in the field the paint walk noted,
// unless that field's old text is still flying out.
void ime_area_note(Runtime& rt, PaintBuildState& paint) {
  if (!paint.ime_element || *paint.ime_element >= rt.build.elements.size()) return;
  const ElementRecord& rec = rt.build.elements[*paint.ime_element];
  for (const FlightCover& c : rt.painting.flight_covers)
    if (c.remaining > 0 && c.remaining <= 1 && flight_key_matches(c.carried_path, rec.key(), rec.key_path)) return;
  if (std::optional<CaretBox> caret = caret_geometry(runtime_selection_view(rt), *paint.ime_element))
    paint.ime_area = ime_caret_area(*caret);
}

// The native surfaces the paint drew hear where their elements went; a placement that moved asks
// for another frame as far as the live latch lets it.
bool surfaces_place(const Runtime& rt, const PaintBuildState& paint) {
  if (paint.stream.videos.empty()) return false;
  const float ds = rt.request.scale > 0 ? rt.request.scale : 1;
  constexpr float kMax = std::numeric_limits<float>::max();
  bool changed = false;
  for (const VideoSurfaceDraw& v : paint.stream.videos) {
    if (!v.surface) continue;
    std::array<float, 4> r{v.rect.x / ds, v.rect.y / ds, v.rect.z / ds, v.rect.w / ds};
    if (std::any_of(r.begin(), r.end(), [](float c) { return std::isnan(c); })) continue;
    for (float& c : r) c = std::clamp(c, -kMax, kMax);
    changed = native_surface_place(*v.surface, r) || changed;
  }
  if (!changed) return false;
  const LiveLatch& l = rt.live_latch;
  const bool news = l.changed && l.changed->state.load() == kNotifierChanged;
  return l.mode == 2 || (l.mode == 1 && news) || (l.mode == 3 && (l.present || news));
}

bool paint(Runtime& rt, uint64_t word) {
  FrameUpdateState& f = rt.painting;
  std::vector<uint64_t> flying;
  flying.reserve(rt.commit.travel.size());
  for (const TravelListEntry& t : rt.commit.travel) flying.push_back(t.node);
  std::sort(flying.begin(), flying.end());
  PaintInputs in;
  in.elements = rt.build.elements;
  in.paint_order = f.paint_order;
  in.scene = &rt.commit.scene;
  in.device_scale = rt.request.scale;
  in.viewport_w = rt.request.viewport_w;
  in.viewport_h = rt.request.viewport_h;
  in.frame_time = rt.motion_time;
  in.dark = rt.request.dark != 0;
  in.focus = &rt.input.focus;
  in.show_focusable = rt.show_focusable == 1;
  const std::vector<uint8_t> focus_marks = focus_paint_marks(runtime_input_tables(rt), in.show_focusable);
  in.focus_marks = focus_marks;
  in.reduced_motion = rt.commit.reduced_motion != 0;
  in.loops = &rt.commit.loops;
  in.clock = rt.now;
  in.animation_speed = rt.motion_speed;
  in.flights = flying;
  in.tree = committed_tree_flags(rt);
  in.linear_blend = f.linear_blend;
  in.full_walk = f.full_paint_walk;
  in.commit_generation = rt.commit.stamp;
  in.exit_mask = frame_exit_mask(rt);
  in.record_changes = &rt.commit.unseen;
  in.element_of_node = &rt.build.id_index;
  std::vector<std::string> flight_keys;
  for (const TextMorph& m : rt.commit.text_flights) flight_keys.push_back(m.destination_key);
  in.text_flight_keys = flight_keys;
  if (!f.video_wake) {
    std::weak_ptr<RuntimeNotifier> notifier = rt.live_latch.changed;
    f.video_wake = std::make_shared<const std::function<void()>>([notifier] {
      if (std::shared_ptr<RuntimeNotifier> n = notifier.lock()) runtime_notify(*n);
    });
  }
  in.video_wake = f.video_wake;
  const ScrollTables scroll_tables = runtime_scroll_tables(rt);
  in.scroll = &rt.build.scroll;
  in.scroll_tables = &scroll_tables;
  std::optional<Instant> start;
  if (commit_budget_ms() || interaction_in_flight()) start = monotonic_now();
  // Without a text context texts measured empty, and only boxes are painted.
  ContentPaint& cx = *f.content;
  if (rt.build.text) {
    const uint8_t mode_before = rt.build.text->glyphs.mode;
    text_begin_frame(*rt.build.text, flight_pinned_pages(rt));
    // The views may show the mode in effect: 8 settles once the renderer's outlines are known.
    if (rt.build.text->glyphs.mode != mode_before) rt.rebuild_needed = true;
    cx.elements = rt.build.elements;
    cx.scene = &rt.commit.scene;
    cx.text = rt.build.text;
    cx.images = f.images.get();
    cx.device_scale = rt.request.scale;
    cx.linear_blend = f.linear_blend;
    cx.frame_time = rt.motion_time;
    cx.clock = rt.now;
    cx.animation_enabled = rt.motion_speed > 0;
    cx.animation_speed = rt.motion_speed;
    cx.reduced_motion = rt.commit.reduced_motion != 0;
    cx.flights = f.flight_covers;
    cx.selection_ranges.clear();
    for (const SelectedRange& s : selection_paint_ranges(runtime_selection_view(rt))) cx.selection_ranges.push_back({s.element, s.start, s.end});
    cx.selection = cx.selection_ranges;
    link_states_table(runtime_selection_view(rt), cx.link_table);
    cx.links = &cx.link_table;
    reveal_tables(rt);
    cx.reveals = &cx.reveal_states;
    cx.clock_map = &cx.reveal_clock_map;
    cx.clocks = cx.reveal_clocks;
    content_paint_begin_frame(cx);
    in.content = &cx;
  }
  // Whatever the frame end queues (reports, hover) asks for another turn.
  const size_t queued = rt.input.interactions.size();
  bool again = paint_build(in, *f.paint) || (in.content && cx.needs_frame) ||
               rt.input.interactions.size() > queued || f.paint->video_changed;
  // The next paint reads the scene's look changes from where this one saw them.
  motion::MotionScene& scene = rt.commit.scene;
  motion::scene_look_seen(scene, f.paint->quiet_valid ? f.paint->quiet_serial : scene.look_serial);
  // An animated picture asks to be woken for its next frame, and so does a loop that starts later.
  if (in.content && cx.wake) deadline_insert(rt.deadlines, std::max(cx.wake->time, rt.now));
  if (f.paint->next_wake) deadline_insert(rt.deadlines, std::max(*f.paint->next_wake, rt.now));
  if (in.content) {
    // The word being typed gets its check marks once typing pauses.
    const TypingService typing = typing_tracker_service(cx.typing, rt.now);
    if (typing.wake_at) deadline_insert(rt.deadlines, std::max(*typing.wake_at, rt.now));
    again = again || typing.repaint;
  }
  if (start) perf_timer_accumulate(kPhasePaint, *start);
  rt.commit.painted_since_commit = 1;
  painted_tables(rt);
  ime_area_note(rt, *f.paint);
  again = surfaces_place(rt, *f.paint) || again;
  hit_regions(rt);
  // Hover, the looks and the tooltip follow the picture just built.
  const bool frame_end = paint_frame_end(runtime_frame_view(rt));
  f.painted = true;
  f.paint_again = again || frame_end;
  again = again || frame_end;
  f.paint_word = word;
  ++f.paints;
  return again;
}


bool observed_moved(const ScrollObserverSnapshot& before, const ScrollObserverSnapshot& now) {
  if (before.direction == 255 || before.direction != now.direction) return true;
  for (int i = 0; i < 2; ++i)
    if (before.offset[i] != now.offset[i]) return true;
  for (int i = 0; i < 6; ++i)
    if (before.extents[i] != now.extents[i]) return true;
  return false;
}

// Each viewport's observer whose offset or extents changed hears of it now, in table order,
// after every diff of the frame was taken. Answers whether any ran.
bool scroll_observers_run(Runtime& rt, bool instant) {
  ScrollStates& states = rt.build.scroll.states;
  if (states.empty()) return false;
  const std::vector<ElementRecord>& el = rt.build.elements;
  std::vector<uint32_t> viewports;
  for (const auto& [node, s] : states) {
    auto e = rt.build.id_index.find(node);
    if (e != rt.build.id_index.end() && e->second < el.size()) viewports.push_back(e->second);
  }
  std::sort(viewports.begin(), viewports.end());
  std::vector<std::pair<ScrollObserver, ScrollObserverEvent>> calls;
  bool news = false;  // some viewport moved or changed its extents
  for (uint32_t i : viewports) {
    const ElementRecord& r = el[i];
    const ElHandlers* h = r.handlers.get();
    if (!h || !h->on_scroll || !*h->on_scroll) continue;
    auto it = states.find(r.node_id);
    if (it == states.end()) continue;
    ScrollState& s = it->second;
    ScrollObservation o;
    o.handler = h->on_scroll;
    o.driving = scroll_observer_driving(s);
    ScrollObserverEvent& m = o.metrics;
    m.offset_x = float(s.x_offset);
    m.offset_y = float(s.offset) + s.offset_motion.axis.position;
    m.viewport_width = r.rect[2];
    m.viewport_height = r.rect[3];
    m.presented_width = r.rect[2];
    m.presented_height = r.rect[3];
    m.max_offset_x = float(s.x_max_offset);
    m.max_offset_y = float(s.max_offset);
    m.content_width = m.viewport_width + m.max_offset_x;
    m.content_height = m.viewport_height + m.max_offset_y;
    m.right_to_left = s.x_reversed || r.rtl != 0;
    const ScrollObserverSnapshot before = s.observed;
    if (std::optional<ScrollObserverEvent> e = scroll_observer_diff(s.observed, o)) {
      e->instant = instant;
      calls.emplace_back(std::move(o.handler), *e);
      news = news || observed_moved(before, s.observed);
    }
  }
  if (calls.empty()) return false;
  HandlerRequestsSeed seed = runtime_input_tables(rt).handler_seed;
  seed.state = rt.state;
  seed.frame_time = rt.motion_time;  // the animation clock
  seed.clock_time = rt.now;
  for (const auto& [handler, event] : calls) {
    Cx cx = handler_requests_new(seed);
    (*handler)(cx, event);
    // What it asks for is taken by the next turn, which rebuilds the view it changed.
    turn_effects_merge(rt.effects, std::move(cx.effects));
  }
  // A rebuild hands each observer a new handler, which hears the same place again: only a move
  // rebuilds, or the view would be built every frame.
  if (news) rt.rebuild_needed = true;
  return true;
}

}  // namespace

void rewind_record_frame(Runtime& rt) {
  RewindTape* tape = rt.painting.rewind_tape.get();
  if (!tape) return;
  std::lock_guard guard(tape->lock);
  if (tape->paused) return;
  const std::array<float, 2> window = runtime_window_size(rt);
  // The runtime's clock, so a run on the virtual clock records the same tape every time.
  rewind_tape_begin(*tape, window[0], window[1], rt.now);
  const std::vector<ElementRecord>& el = rt.build.elements;
  const PaintBuildState& p = *rt.painting.paint;
  if (!el.empty() && p.bounds.size() == el.size() && p.states.size() == el.size() && p.visible.size() == el.size()) {
    for (size_t i = 0; i < el.size(); ++i) {
      const ElementRecord& r = el[i];
      const ElProps* props = r.semantics.get();
      const std::string* tip = props && props->tooltip ? &*props->tooltip : nullptr;
      if ((!r.key() && !tip) || p.visible[i] != 1) continue;
      const Vec4& b = p.bounds[i];
      const std::array<int32_t, 5> v = {round_saturate<int32_t>(double(b.x) * 100), round_saturate<int32_t>(double(b.y) * 100),
                                        round_saturate<int32_t>(double(b.z) * 100), round_saturate<int32_t>(double(b.w) * 100),
                                        round_saturate<int32_t>(double(p.states[i].opacity1) * 1000)};
      rewind_tape_element(*tape, r.node_id, tip ? *tip : std::string(*r.key()), v);
    }
  }
  rewind_tape_record(*tape);
}

std::optional<std::array<float, 4>> runtime_ime_area(const Runtime& rt) {
  return rt.painting.paint ? rt.painting.paint->ime_area : std::nullopt;
}

bool frame_update(Runtime& rt, bool instant, double step) {
  FrameUpdateState& f = rt.painting;
  ++f.frames;

  // Clock.
  rt.pending_motion_step = 0;
  const double d = rt.motion_speed > 0 ? double(rt.motion_speed) * step : 0.0;
  f.frame_step = rt.catch_up_step + float(d);
  rt.catch_up_step = 0;
  f.frame_motion_step = d;
  if (d != 0) {
    rt.motion_time += d;
    motion::store_set_time(rt.commit.scene.store, rt.motion_time);
  }

  if (!rt.commit.loops.empty()) {
    loop_offsets_apply(rt.commit.scene, rt.commit.loops, rt.commit.reduced_motion != 0,
                       rt.build.elements, rt.build.id_index);
  }
  remove_unseen_exits(runtime_frame_view(rt));
  const bool live_moving = live_latch_apply(rt.live_latch, rt.commit.scene, rt.build.elements, rt.now,
                                           std::exchange(rt.live_latch.wake, false));
  // Live texts another thread wrote are laid out again in place; the frame shows them.
  const bool texts_moved =
      rt.live_latch.mode != 0 && rt.live_latch.present && live_text_apply(rt.build, rt.build.elements, rt.request.scale);

  // Scene tick; a waiting animation gives a wake-up instead of asking for frames.
  uint16_t reasons = 0;
  bool needs_frame = false;
  std::optional<double> motion_wake;
  const motion::TickResult tick = motion::scene_tick(rt.commit.scene);
  if (tick.any_active) {
    motion_wake = motion::store_next_wake(rt.commit.scene.store);
    if (!motion_wake) {
      reasons |= frame_reason::kMotion;
      needs_frame = true;
    }
  }
  const bool dropped = !tick.removed.empty() && drop_stale_elements(runtime_frame_view(rt), f.element_remap);
  if (dropped) {
    summary_refresh(rt);
    if (!f.paint_order.empty() || !rt.commit.travel.empty() || f.has_z_order || f.has_top_layer)
      paint_order_rebuild(rt);
    live_values_after_drop(runtime_frame_view(rt));
  } else if (rt.commit.frame_index_tree || (!f.paint_order.empty() && f.paint_order_stamp != rt.commit.stamp)) {
    // A commit that asks for no order still replaced the table an order was built for.
    summary_refresh(rt);
    paint_order_rebuild(rt);
    rt.commit.frame_index_tree = false;
  }

  // Tracks end only in a tick that moved something.
  // Frames only end the returns a commit started: with none in the committed table, none is left.
  const bool returning = !summary_stands(rt.commit) || rt.commit.summary.has_group_returning;
  const bool rested = !tick.rows.empty() && returning &&
                      group_rests_settle(rt.build.elements, rt.build.id_index, rt.commit.scene, rt.commit.prop_requests);
  const bool landed = travel_keep_flying(rt.commit);
  if (landed) paint_order_rebuild(rt);

  // Scrolling. Only this frame's pass gives time to the growth follow.
  rt.build.scroll.follow_time += f.frame_step;
  const ScrollTables tables = runtime_scroll_tables(rt);
  // Rows of virtual stacks take their heights (growth runs pour into their rows) before the
  // offsets follow them.
  const bool rows_moving = virtual_stack_motion_step(rt.build.scroll, tables, f.frame_step);
  const bool scrolling =
      scroll_offsets_update(rt.build.scroll, tables, &rt.input.pointer, f.frame_step) || rows_moving;
  virtual_unseen_rows_show(rt.build.lists, rt.build.ids, rt.build.scroll.states, rt.commit.scene);
  if (scrolling) {
    reasons |= frame_reason::kScroll;
    needs_frame = true;
  }
  if (rows_moving) reasons |= frame_reason::kGrowth;
  const std::optional<double> scroll_wake =
      rt.build.scroll.states.empty() ? std::nullopt : scroll_timers_update(rt.build.scroll.states, rt.now);
  // A waiting timer is a wake-up, on the runtime's clock whatever the animation speed, so that a
  // window that sleeps while nothing moves is woken for it.
  const double scroll_due = scroll_wake.value_or(0.0);
  if (scroll_wake) deadline_insert(rt.deadlines, scroll_due);

  // Observers hear where scrolling left the viewports; the live values and the scene follow
  // what they changed.
  if (scroll_observers_run(rt, instant)) {
    if (live_latch_apply(rt.live_latch, rt.commit.scene, rt.build.elements, rt.now,
                         rt.live_latch.mode != 0 && std::exchange(rt.live_latch.wake, false)))
      reasons |= frame_reason::kLive;
    const bool active = motion::store_has_active(rt.commit.scene.store);
    motion_wake = active ? motion::store_next_wake(rt.commit.scene.store) : std::nullopt;
    if (active && !motion_wake) {
      reasons |= frame_reason::kMotion;
    } else {
      reasons &= ~frame_reason::kMotion;
    }
    // Another turn builds the view the observers changed.
    needs_frame = reasons != 0 || rt.rebuild_needed;
    motion::scene_resample(rt.commit.scene);
  }

  // Input and the hit regions below keep to the modal scope of the table as it stands.
  if (f.modal_stamp != rt.commit.stamp) modal_scope_refresh(rt);

  // Rows whose heights move are drawn anew though no scene value changed.
  const bool scene_still = !texts_moved && !rows_moving &&
      tick.rows.empty() && tick.removed.empty() && !tick.any_active && !dropped && !rested && !landed;
  const uint64_t word = paint_inputs_word(rt);
  const bool repaint = !paint_current(rt, scene_still, word);
  if (repaint) {
    exit_masks_rebuild(rt.build.elements, rt.commit.scene, rt.commit.stamp, rt.frame.exit_mask);
    text_flight_covers(runtime_frame_view(rt));
    ScrollHolds& holds = rt.build.scroll.holds;
    if (!holds.anchors.empty())
      scroll_holds_drop_invalid_anchors(holds, runtime_scroll_tables(rt), rt.build.scroll.states);
    if (paint(rt, word)) {
      reasons |= frame_reason::kPaintFirst;
      needs_frame = true;
    }
    // Holds judged against what was painted; each correction is painted again, three at most.
    for (int pass = 0; pass < 3; ++pass) {
      const bool kept = scroll_keep_pass(runtime_scroll_pass_view(rt));
      if (!(scroll_reveal_pass(runtime_scroll_pass_view(rt)) || kept)) break;
      needs_frame = paint(rt, word) || needs_frame;
    }
    if (!holds.anchors.empty() || !holds.reveals.empty())
      scroll_holds_drop_settled(holds, runtime_scroll_tables(rt), rt.build.scroll.states, rt.build.scroll.row_heights);
  }

  const std::span<const uint8_t> exit_mask = frame_exit_mask(rt);
  if (scroll_edge_reports(rt.build.elements, exit_mask, rt.build.id_index, rt.build.scroll.states,
                          rt.input.interactions))
    needs_frame = true;
  if (layout_read_back(runtime_layout_read_back_view(rt))) needs_frame = true;
  if (layout_read_back(runtime_layout_read_back_view(rt, true))) needs_frame = true;

  const PaintBuildState& p = *f.paint;
  const VisibleArea area{0, rt.request.viewport_w, rt.request.viewport_h};
  const bool reporting = rt.commit.summary.has_layout_callbacks != 0;
  if ((reporting || !f.visible.empty()) &&
      visibility_reports(rt.build.elements, p.bounds, exit_mask, area, f.visible, rt.input.interactions))
    needs_frame = true;
  if ((reporting || !f.drawn.empty()) &&
      drawn_layout_reports(rt.build.elements, p.bounds, exit_mask, !tick.any_active && !scrolling,
                           rt.reads_suspended != 0, f.drawn, rt.input.interactions))
    needs_frame = true;

  rewind_record_frame(rt);

  // Text flights over the frame, then the end of the frame's pictures: placements this paint
  // did not use go (a frame that kept its stream used what the stream still shows).
  f.flights_painted = false;
  if (repaint && !rt.commit.text_flights.empty()) {
    paint_text_flights(runtime_frame_view(rt));
    f.flights_painted = true;
  }
  if (!rt.commit.text_flights.empty()) reasons |= frame_reason::kFlights;
  if (repaint) {
    image_atlas_end_frame(*f.images);
    instance_stream_pad_spring_ids(f.paint->stream, 0);
  }

  // The next wake-up: whenever the animation clock runs, a waiting animation wakes the window
  // at its time, in windowed, headless and tool runs alike.
  if (rt.motion_speed > 0) {
    const double speed = rt.motion_speed;
    auto seek = [&](double target) {
      const double until = std::max(target - rt.motion_time, 0.0) / speed + rt.now;
      if (!rt.motion_seek || rt.motion_seek->until > until) rt.motion_seek = MotionSeek{until, target};
    };
    if (motion_wake) seek(*motion_wake);
    // A viewport's timer wakes the window at its runtime time.
    if (scroll_wake) seek(std::max(scroll_due - rt.now, 0.0) * speed + rt.motion_time);
  }

  const bool again = needs_frame || live_moving || (reasons & 0xF0) != 0;
  // What else still moves, for the tools to name; it asks for no frames of its own.
  if (still_revealing(rt)) reasons |= frame_reason::kReveal;
  if (repaint && ((f.paint && f.paint->snap.needs_frame) || (f.content && f.content->raster_settling)))
    reasons |= frame_reason::kScaleSettle;
  rt.activity_bits = reasons;  // the turn adds its own reasons after this
  return again;
}

}  // namespace zarn
