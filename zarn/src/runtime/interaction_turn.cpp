#include "zarn/src/runtime/interaction_turn.h"
#include "zarn/src/runtime/keyed_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <utility>

#include "zarn-layout/src/store.h"
#include "zarn-motion/src/store/clocks.h"
#include "zarn/src/runtime/commit_drive.h"
#include "zarn/src/runtime/element_motion/prop_requests.h"
#include "zarn/src/runtime/frame_update.h"
#include "zarn/src/runtime/interaction/flight_requests.h"
#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/records/pointer_state.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/input/hover_looks.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/interaction/apply_requests.h"
#include "zarn/src/runtime/interaction/clipboard_flush.h"
#include "zarn/src/runtime/interaction/follow_ups.h"
#include "zarn/src/runtime/interaction/marked_rows.h"
#include "zarn/src/runtime/interaction/marks.h"
#include "zarn/src/runtime/interaction/queue_merge.h"
#include "zarn/src/runtime/interaction/rebuild_elements.h"
#include "zarn/src/runtime/interaction/scroll_commit.h"
#include "zarn/src/runtime/interaction/traced.h"
#include "zarn/src/runtime/interaction/turn_services.h"
#include "zarn/src/runtime/layout_read/read_back.h"
#include "zarn/src/runtime/layout_read/read_check.h"
#include "zarn/src/runtime/playground_state/live.h"
#include "zarn/src/runtime/playground_state/turn.h"
#include "zarn/src/runtime/element_motion/geometry_motion.h"
#include "zarn/src/runtime/element_motion/live_bindings.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/text_mode.h"
#include "zarn/src/runtime/window_requests.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/scroll/offsets.h"
#include "zarn/src/runtime/selection/listeners.h"
#include "zarn/src/runtime/selection/requests.h"
#include "zarn/src/runtime/scroll/visible_rows.h"
#include "zarn/src/text/text_frame.h"
#include "zarn/src/text/text_state.h"
#include "zarn/src/telemetry/hooks.h"
#include "zarn/src/telemetry/rollup.h"
#include "zarn/src/telemetry/telemetry.h"
#include "zarn/src/image/pixels.h"
#include "zarn/src/recorder/recorder.h"
#include "zarn/src/video/player.h"

namespace zarn {

bool layout_class(const Interaction& i) {
  using namespace interaction;
  return interaction_is<VirtualRange, LayoutTx, LayoutSnapshot, DrawnLayoutTx>(i);
}

bool keyboard_class(const Interaction& i) {
  using namespace interaction;
  return interaction_is<KeyboardInput, DropFiles, KeyStroke, KeyUp, KeyEdit, KeyEditCommit, Paste>(i);
}

void turn_commit(Runtime& rt, TurnEffects& effects, uint16_t reasons) {
  rt.commit_reasons |= reasons;
  if (telemetry_on()) interaction_commit_causes(rt.telemetry, reasons);
  rt.turn_commits.push_back(reasons);
  rt.current_commit_reasons = reasons;
  // Triggers fired in this turn run before the scroll pass, so that what they keep in place is
  // kept through the commit that shows their change.
  if (rt.playground_state) playground_fire_queued_triggers(*rt.playground_state, rt.now, rt.state, effects);
  scroll_pre_commit(runtime_scroll_pass_view(rt), effects);
  commit_drive(rt, effects);
  rt.current_commit_reasons = 0;
  scroll_post_commit(runtime_scroll_pass_view(rt));
}

namespace {

constexpr double kDueSlack = 1e-6;  // a timer due within a microsecond fires in this turn
constexpr int64_t kStageFrameNanos = 16'666'667;  // a live stage's next frame

struct Turn {
  Turn(Runtime& r, double t, double c, double s) : rt(r), total(t), catch_up(c), step(s) {}

  Runtime& rt;
  double total, catch_up, step;

  TurnEffects effects;
  bool changed = false;
  uint16_t cause = 0;  // commit_reason::kPoll and kInput since the last commit
  bool layout_handled = false;
  bool reads_moved = false;
  bool virtual_pending = false;
  bool live_woken = false;
  bool input_processed = false;  // the queue held something this turn
  bool skip_controller = false;
  uint32_t text_count = 0;

  float speed() const { return rt.motion_speed > 0 ? rt.motion_speed : 0.0f; }

  void advance_motion(double amount) {
    rt.motion_time += amount;
    motion::store_set_time(rt.commit.scene.store, rt.motion_time);
  }

  bool take_live_flag() {
    return rt.live_latch.mode != 0 && rt.live_latch.changed && runtime_notifier_take(*rt.live_latch.changed);
  }

  // Entry: telemetry, the live flag, fonts, the effects gathered outside the turn.
  // Every text layout measured before the change is stale: the nodes are laid out again from
  // a fresh build.
  void texts_changed() { runtime_text_layouts_stale(rt); }

  void entry() {
    if (telemetry_on()) {
      if (std::optional<FrameSample> sample = host_clock_begin(rt.telemetry, !rt.input.interactions.empty())) {
        const std::vector<RebuildElement> elements = rebuild_elements_of(rt.build.elements);
        interaction_targets_rebuild(rt.telemetry, elements, *sample);
      } else {
        rt.telemetry.reused_ranges.clear();
        interaction_log_flush(rt.telemetry, false);
      }
    }
    live_woken = take_live_flag();
    // News of a copy the window made: the view shows its status afresh.
    if (const auto& n = rt.clipboard.notifier; n && n->flag && n->flag->exchange(false)) rt.rebuild_needed = true;
    if (rt.build.text && sync_text_families(*rt.build.text)) texts_changed();
    effects = std::exchange(rt.effects, TurnEffects{});
    text_count = rt.build.text ? rt.build.text->build_count : 0;
    rt.instant_frame = false;
    rt.commit.held_nodes.clear();
    for (auto& [key, list] : rt.build.lists) list.row_slide = false;
  }

  void clocks() {
    if (rt.clock_origin) {
      const Instant now = monotonic_now();
      rt.now = now < *rt.clock_origin ? 0.0 : std::chrono::duration<double>(now - *rt.clock_origin).count();
    } else {
      rt.now += total;
      videos_poll(rt.now);
      live_woken = take_live_flag() || live_woken;
    }
    if (rt.motion_seek && !rt.animating) {
      const double d = std::max(rt.motion_seek->until - rt.now, 0.0);
      const double g = rt.motion_seek->target - d * speed() - rt.motion_time - total * speed();
      advance_motion(std::max(g, 0.0));
      if (rt.now >= rt.motion_seek->until) rt.motion_seek.reset();
    }
    if (catch_up > 0) {
      const double amount = catch_up * speed();
      advance_motion(amount);
      rt.catch_up_step += float(amount);
      const ScrollTables tables = runtime_scroll_tables(rt);
      scroll_offsets_update(rt.build.scroll, tables, &rt.input.pointer, float(amount));
    }
    rt.pending_motion_step = double(rt.motion_speed) * step;
    motion_store_take_pending(rt.commit.prop_requests, rt.commit.prop_requests_queued);
  }

  void timers() {
    const bool due = !rt.deadlines.empty() && rt.now >= rt.deadlines.front();
    skip_controller = rt.held_frame.state == 1 && !due;
    rt.held_frame.state = skip_controller ? 2 : 0;
    auto after = std::upper_bound(rt.deadlines.begin(), rt.deadlines.end(), rt.now,
                                  [](double a, double b) { return std::strong_order(a, b) < 0; });
    rt.deadlines.erase(rt.deadlines.begin(), after);

    if (hover_delay_waiting(rt.input.hover_delays))
      for (const std::string& key : hover_delay_keys(rt.input.hover_delays))
        schedule_element_deadlines(runtime_input_view(rt), key, hover_delay_event::Tick{rt.now + kDueSlack});

    press_hold();

    CaretBlink& blink = rt.caret_blink;
    if (blink.phase != kCaretNone) {
      bool fired = false;
      if (blink.phase == kCaretSteady && rt.now >= blink.steady_until) {
        blink.phase = kCaretBlinking;
        fired = true;
      }
      if (blink.wake) {
        blink.wake = false;
        const double wait = std::round(std::max(blink.wake_time - rt.now, 0.0) * 1e9) / 1e9;
        deadline_insert(rt.deadlines, rt.now + wait);
      }
      const uint64_t changes = std::exchange(blink.changes, 0);
      if (fired || changes != 0) rt.rebuild_needed = true;
    }
  }

  // A press held long enough becomes a drag without moving.
  void press_hold() {
    PointerState& ps = rt.input.pointer;
    if (!ps.press_timer.key) return;
    PressTimerResult r =
        press_timer_update(ps.press_timer, press_timer_command::Fire{ps.press_timer.generation, rt.now});
    const auto* fired = std::get_if<press_timer_result::Fired>(&r);
    const PointerPress* press = pressing(ps);
    if (!fired || !press || press->key != fired->key) return;
    const InputTables tables = runtime_input_tables(rt);
    const Point at = ps.pointer_position.value_or(press->press_point);
    for (uint32_t e = 0; e < tables.elements.size(); ++e) {
      if (tables.elements[e].key_path != fired->key || is_exit_masked(tables, e)) continue;
      push_interaction(rt.input.interactions,
                       interaction::DragUpdate{fired->key, drag_event_of(tables, *press, e, at, DragPhase::Move)});
    }
  }

  void controller() {
    if (!rt.controller || skip_controller) return;
    HandlerRequestsSeed seed = runtime_input_tables(rt).handler_seed;
    seed.state = rt.state;  // the application's controller, whatever the stage shows
    Cx cx = handler_requests_new(seed);
    changed = rt.controller(cx, rt.now);
    turn_effects_merge(effects, std::move(cx.effects));
    if (changed) cause |= commit_reason::kPoll;
  }

  // The playground's stage on its own: a shown scene's due trigger actions and per-turn hook,
  // and the frames an active scene or live story asks for.
  void playground() {
    if (!rt.playground_state) return;
    PlaygroundState& s = *rt.playground_state;
    bool result = playground_stage_tick(s, rt.now);
    if (playground_live_active(s)) {
      effects.wakeups.push_back(Nanos(kStageFrameNanos));
      result = true;
    }
    if (result) {
      changed = true;
      cause |= commit_reason::kPoll;
    }
  }

  void planned_commit(uint16_t reasons) {
    effects.no_input_commit = rt.virtual_input_hint && !(cause & commit_reason::kInput) && effects.layout_level == 0;
    turn_commit(rt, effects, reasons);
  }

  // Settling makes this frame's commit and frame update jump.
  void instant_for_commit() {
    if (rt.settle_needed) {
      effects.layout_level = 2;
      rt.instant_frame = true;
    } else {
      rt.instant_frame = rt.instant_frame || effects.layout_level >= 2;
    }
  }

  // Records handed over by playground controls have no stage to go to: they are dropped, and
  // only make the frame jump.
  void forward_playground_records() {
    if (effects.stage_events.empty()) return;
    if (effects.layout_level < 2) effects.layout_level = 1;
    effects.stage_events.clear();
  }


  void pre_key_commit() {
    // The texts handlers asked to fly are captured from the tree and paint they saw.
    flight_requests_apply(runtime_frame_view(rt), effects);
    instant_for_commit();
    uint16_t reasons = uint16_t(cause | commit_reason::kRoute);
    if (rt.rebuild_needed) reasons |= commit_reason::kDirty;
    planned_commit(reasons);
    cause = 0;
  }

  void interactions() {
    if (rt.commit_count() == 0 &&
        std::any_of(rt.input.interactions.begin(), rt.input.interactions.end(),
                    [](const InteractionEntry& e) { return e.interaction.get_if<interaction::WindowFocus>(); })) {
      TurnEffects empty;
      commit_drive(rt, empty);
    }
    for (VisibleRowsReport& r : virtual_window_update(rt.build.lists, rt.build.elements, frame_exit_mask(rt),
                                                      rt.build.ids, rt.build.scroll.states))
      push_interaction_replacing(rt.input.interactions, interaction::VirtualRange{std::move(r.key), r.first, r.end});
    finished_drag_take(runtime_interaction_view(rt));
    answer_queries();

    InteractionQueue list = interaction_merge_drag_ends(std::exchange(rt.input.interactions, {}),
                                                        host_drag_ends_take(*rt.host_drag_ends), rt.open_drags);
    const bool ran_again = std::exchange(rt.run_again, false);
    const bool defer = (rt.rebuild_needed || changed) && !ran_again &&
                       std::any_of(list.begin(), list.end(), [](const InteractionEntry& e) {
                         const auto* d = e.interaction.get_if<interaction::DropFiles>();
                         return d && d->phase != 3;
                       });
    if (defer) {
      rt.deferred_interactions.clear();
      InteractionQueue keep;
      for (InteractionEntry& e : list)
        (e.interaction.get_if<interaction::DropFiles>() ? rt.deferred_interactions : keep).push_back(std::move(e));
      list = std::move(keep);
    }

    input_processed = !list.empty();
    // Keys and wheels reach the hover guard here, as the pointer's own paths do where they run.
    if (std::any_of(list.begin(), list.end(), [](const InteractionEntry& e) {
          return keyboard_class(e.interaction) || e.interaction.get_if<interaction::Wheel>();
        }))
      hover_guard_input(runtime_input_view(rt));
    for (InteractionEntry& e : list) {
      InputStampScope stamp(e.stamp);
      if (keyboard_class(e.interaction)) {
        forward_playground_records();
        if (changed || rt.rebuild_needed) pre_key_commit();
        // The key sees the offsets its tree was built for.
        scroll_requests_apply(runtime_scroll_pass_view(rt), effects);
        changed = false;
      }
      // A key sees the selection a handler asked for before it.
      if (e.interaction.get_if<interaction::KeyboardInput>() || e.interaction.get_if<interaction::KeyStroke>())
        selection_request();
      const bool layout = layout_class(e.interaction);
      const bool handled =
          interaction_dispatch_traced(runtime_interaction_view(rt), std::move(e.interaction), effects);
      if (layout) {
        layout_handled = layout_handled || handled;
      } else if (handled) {
        changed = true;
        cause |= commit_reason::kInput;
      }
    }

    selection_listeners();

    if (!rt.deferred_interactions.empty()) {
      rt.run_again = true;
      deferred_interactions_prepend(rt.input.interactions, std::exchange(rt.deferred_interactions, {}));
    }
    queries_asked_again(ran_again);
  }

  // The selection a handler asked for; one a selection listener asked for updates what the
  // listeners were told without telling them again.
  void selection_request() {
    const std::shared_ptr<const SelectionRequest> r = std::exchange(effects.selection_request, nullptr);
    const bool from_change = std::exchange(effects.selection_request_from_change, false);
    if (r) selection_request_apply(runtime_selection_view(rt), *r, from_change);
  }

  // A selection the pointer drags follows what now lies under it; the interactions that
  // its change brings are for the listeners whose selected content changed.
  std::vector<Interaction> selection_update_on_pointer() {
    if (pressing(rt.input.pointer)) pointer_selection_follow(rt.input, runtime_input_tables(rt));
    return selection_change_notify(runtime_selection_view(rt));
  }

  // Listeners whose selected content changed are told at once.
  void selection_listeners() {
    for (Interaction& i : selection_update_on_pointer()) {
      const std::shared_ptr<const SelectionRequest> before = effects.selection_request;
      const bool handled = interaction_dispatch_traced(runtime_interaction_view(rt), std::move(i), effects);
      if (effects.selection_request != before) effects.selection_request_from_change = true;
      if (handled) {
        changed = true;
        cause |= commit_reason::kInput;
      }
    }
  }

  // Answers to element queries change the state. A callback that asks again is answered once
  // more at once, in a second turn; what it asks in that turn waits for the next frame.
  void answer_queries() {
    ElementQueryHost& host = rt.element_queries;
    for (ElementQuery& q : rt.later_queries) host.pending.push_back(std::move(q));
    rt.later_queries.clear();
    if (host.pending.empty()) return;
    const InputTables tables = runtime_input_tables(rt);
    ElementQueryScene scene;
    scene.table = rt.build.elements;
    // What the last paint drew of the table as it stands: its opacities and its order.
    const std::span<const std::optional<ElementBox>> boxes = frame_boxes(rt);
    const std::vector<float>& opacity = rt.painting.painted_opacity;
    if (rt.painting.paint_order_stamp == rt.commit.stamp) scene.paint_order = rt.painting.paint_order;
    scene.painted_opacity = [&](uint32_t i) -> std::optional<float> {
      if (i >= boxes.size() || !boxes[i] || i >= opacity.size()) return std::nullopt;
      return opacity[i];
    };
    scene.exit_masked = [&](uint32_t i) { return is_exit_masked(tables, i); };
    scene.hits = [&](uint32_t i, float x, float y) { return element_hit_contains(tables, i, Point{x, y}); };
    bool answered = false;
    answer_element_queries(scene, host, rt.later_queries, answered);
    if (answered) rt.rebuild_needed = true;
  }

  // The queries callbacks asked while being answered: once at once, in a second turn, and when
  // this turn is that second one, at the next frame.
  void queries_asked_again(bool ran_again) {
    if (rt.later_queries.empty()) return;
    if (ran_again) {
      deadline_insert(rt.deadlines, rt.now);
    } else {
      rt.run_again = true;
    }
  }

  // A handler's text render mode goes to the glyph state at once, before this turn's commit
  // measures texts: glyph metrics change with it.
  void text_render_mode() {
    runtime_text_mode_apply(rt, std::exchange(effects.text_render_mode, 255));
    // A mode that waits on the renderer (8 on its outlines) settles at a frame start: paint one.
    if (rt.build.text && text_mode_would_settle(rt.build.text->glyphs)) rt.rebuild_needed = true;
  }

  void checks() {
    for (Nanos d : effects.wakeups) deadline_insert(rt.deadlines, rt.now + double(d.count()) / 1e9);
    effects.wakeups.clear();
    flight_requests_apply(runtime_frame_view(rt), effects);
    // A caret that moved without a commit (a scroll, a pointer drag) moves what the view put by it.
    if (rt.caret_tracking && caret_follow(rt)) rt.rebuild_needed = true;

    if (!rt.layout_reads.watches.empty()) {
      if (scroll_in_motion()) {
        rt.reads_suspended = 0;
        rt.quiet_commits = 0;
      }
      if (!rt.reads_suspended)
        reads_moved = layout_read_check(rt.layout_reads, rt.build.elements, read_back_inputs(rt), false,
                                        layout_read_table_stamp(rt.build.elements, rt.commit.stamp));
      rt.reads_moved_flag = reads_moved;
    }

    if (rt.image_ratio_check) {
      for (ElementRecord& r : rt.build.elements) {
        if (!r.image().pixels) continue;
        const auto [w, h] = pixels_size(*r.image().pixels);
        if (w == 0 || h == 0) continue;  // not loaded yet
        const float ratio = float(w) / float(h);
        if (ratio != r.image().aspect) {
          rt.relayout_elements.push_back(r.node_id);
          r.image_mut().aspect = ratio;
        }
      }
      if (!rt.relayout_elements.empty()) rt.relayout_needed = true;
    }
  }

  bool scroll_in_motion() const {
    return std::any_of(rt.build.scroll.states.begin(), rt.build.scroll.states.end(), [](const auto& e) {
      const ScrollState& s = e.second;
      return s.mode.core.moving || s.mode.core.input_moved || scroll_animating(s) || scroll_fling_active(s);
    });
  }

  void decide_and_commit() {
    const bool r = rt.rebuild_needed || rt.relayout_needed || rt.settle_needed;
    virtual_pending = false;
    if (!r) {
      const ScrollPassView sv = runtime_scroll_pass_view(rt);
      virtual_pending = any_virtual_list_needs_commit(sv) || any_virtual_list_oversized(sv);
    }
    bool commit = false;
    if (r || virtual_pending || changed) {
      commit = true;
      rt.reads_suspended = 0;
      rt.quiet_commits = 0;
    } else {
      const bool q = reads_moved || layout_handled;
      if (scroll_in_motion()) {
        rt.reads_suspended = 0;
        rt.quiet_commits = 0;
      } else if (q && !rt.reads_suspended) {
        rt.quiet_commits += 1;
        rt.reads_suspended = rt.quiet_commits >= 4 ? 1 : 0;
      }
      commit = q;
    }
    if (!commit) return;

    if (!changed && !rt.rebuild_needed && rt.relayout_needed) {
      if (rt.resize_relayout) {
        effects.resize_relayout_only = true;
      } else {
        effects.relayout_only = true;
      }
    }
    instant_for_commit();
    rt.no_rebuild_commit =
        !(changed || layout_handled || rt.rebuild_needed) && !rt.settle_needed && rt.commit_count() != 0;
    // Nothing the view reads changed (its layout reads neither): the build may take the relayout
    // or remount route.
    rt.build.reuse_once = rt.no_rebuild_commit && !reads_moved ? 1 : 0;
    uint16_t reasons = cause;
    if (layout_handled) reasons |= commit_reason::kLayout;
    if (reads_moved) reasons |= commit_reason::kRead;
    if (rt.rebuild_needed) reasons |= commit_reason::kDirty;
    if (rt.relayout_needed) reasons |= commit_reason::kRelayout;
    if (rt.settle_needed) reasons |= commit_reason::kSettle;
    if (virtual_pending) reasons |= commit_reason::kVirtual;
    planned_commit(reasons);
    changed = false;
    cause = 0;
  }

  bool run() {
    entry();
    clocks();
    recorder_pump();  // microphone recordings on the frame clock follow it
    timers();
    controller();
    playground();
    interactions();
    std::vector<UrlRequest> urls = std::exchange(effects.urls, {});
    checks();
    text_render_mode();
    // A tape a handler handed over records from this turn's frame on; the old one is let go.
    if (std::optional<std::shared_ptr<RewindTape>> tape = std::exchange(effects.rewind_tape, std::nullopt))
      rt.painting.rewind_tape = std::move(*tape);
    if (std::optional<bool> list = std::exchange(effects.help_list, std::nullopt); list && *list != rt.input.tooltip.list_mode) {
      rt.input.tooltip.list_mode = *list;
      rt.frame_request_pending = true;
    }
    // The queries handlers asked are answered against the frame this turn paints.
    for (ElementQuery& q : effects.element_queries) rt.element_queries.pending.push_back(std::move(q));
    effects.element_queries.clear();
    decide_and_commit();
    marked_rows_take(rt.build.lists, effects);

    const bool instant = effects.layout_level == 1 || effects.layout_level == 2;
    scroll_follow_ups(runtime_interaction_view(rt), effects, instant);
    if (rt.caret_tracking && caret_follow(rt)) {
      TurnEffects empty;
      commit_drive(rt, empty);
    }
    // What scrolling and the commits changed of the selection is told in the next turn.
    selection_request();
    for (Interaction& i : selection_update_on_pointer()) push_interaction(rt.input.interactions, std::move(i));
    // After input the hovered chain and its looks follow what the handlers, the commit and
    // scrolling moved; a painted frame updates them at its end anyway.
    if (input_processed) hover_update(runtime_input_view(rt), 2);
    const bool live_changed = live_woken || live_mode_changed();
    turn_marks_take(rt.input.trace, rt.mark_values, rt.mark_history, effects);
    clipboard_effects_take(rt.clipboard, effects);

    // A key whose handlers changed only live values armed the latch already; news of changed
    // live values makes the frame's latch run, whose answer says whether they want frames.
    rt.live_latch.wake = rt.live_latch.wake || live_changed;
    const double frame_step = rt.step_skip == 1 ? 0.0 : step;
    rt.step_skip = rt.step_skip == 1 ? 2 : 0;
    const bool frame_animating = frame_update(rt, instant || rt.instant_frame, frame_step);
    rt.text_layouts_in_turn = rt.build.text ? rt.build.text->build_count - text_count : 0;
    // The latch stays active only while a value it latched still moves.
    const bool live_wants_frames = rt.live_latch.mode == latch_state::kActive;

    const bool settle = settle_count();
    if (live_wants_frames) rt.activity_bits |= frame_reason::kLive;
    if (rt.motion_speed <= 0) rt.activity_bits = 0;
    if (settle) rt.activity_bits |= frame_reason::kSettling;
    // Geometry still in motion (flights, scroll, moving frames) keeps frames coming too; a
    // viewport's waiting timer does not: it left a deadline.
    rt.animating = settle || ((live_wants_frames || frame_animating ||
                               motion_needs_frame(runtime_geometry_motion_view(rt), false)) &&
                              rt.motion_speed > 0);

    if (telemetry_on()) host_clock_end(rt.telemetry, rt.text_layouts_in_turn);
    turn_open_urls(runtime_interaction_view(rt), std::move(urls));
    popup_and_dialog_requests_take(rt, effects);
    handler_focus_requests_take(runtime_interaction_view(rt), effects);
    handler_look_requests_take(runtime_interaction_view(rt), effects);
    // A handler run that asked not to count still wants its live values drawn once more.
    if (std::exchange(rt.frame_request_pending, false)) rt.animating = true;
    runtime_forget_keys(rt, effects);
    window_requests_keep(rt.window_requests, effects);
    // The height the commit fitted to the content goes to the window like a view's size request.
    if (std::optional<WindowGeometryRequest> fit = std::exchange(rt.commit.pending_window_size, std::nullopt);
        fit && fit->sized)
      rt.window_requests.size =
          RuntimeSizeRequest{std::array<float, 2>{fit->width, fit->height}, false, fit->animate ? fit->spring : std::nullopt};
    return rt.animating;
  }

  bool live_mode_changed() {
    switch (rt.live_latch.mode) {
      case 1: return take_live_flag_peek();
      case 2: return true;
      case 3: return rt.live_latch.present || take_live_flag_peek();
      default: return false;
    }
  }

  bool take_live_flag_peek() const { return rt.live_latch.changed && runtime_notifier_changed(*rt.live_latch.changed); }

  // A settling virtual list keeps frames coming for at most twelve consecutive turns.
  bool settle_count() {
    if (!any_virtual_list_needs_commit(runtime_scroll_pass_view(rt))) {
      rt.settle_frames.active = 0;
      return false;
    }
    if (rt.settle_frames.active == 0) {
      rt.settle_frames = {1, 1};
      return true;
    }
    rt.settle_frames.count = uint16_t(std::min<uint32_t>(rt.settle_frames.count + 1u, 13u));
    rt.settle_frames.active = 1;
    return rt.settle_frames.count < 13;
  }
};

}  // namespace

void popup_and_dialog_requests_take(Runtime& rt, TurnEffects& effects) {
  const bool menu_asked = std::any_of(effects.popup_menu_requests.begin(), effects.popup_menu_requests.end(),
                                      [](const auto& r) { return r != nullptr; });
  popup_menus_keep(runtime_popup_view(rt), std::exchange(effects.popup_menu_requests, {}));
  const bool dialog_before = rt.file_dialogs.state != kFileDialogNone;
  file_dialog_requests_take(runtime_input_view(rt), effects);
  // A menu or dialog that is about to open ends what the pointer was doing.
  const bool dialog_asked = !dialog_before && rt.file_dialogs.state != kFileDialogNone;
  if ((menu_asked || dialog_asked) && (rt.input.pointer.pointer_position || pressing(rt.input.pointer))) {
    const std::optional<Point> pointer = rt.input.pointer.pointer_position;
    pointer_cancel_all(rt.input, runtime_input_tables(rt));
    // A menu is drawn in the window, so the pointer is still over it; a dialog takes it away.
    if (!dialog_asked) rt.input.pointer.pointer_position = pointer;
  }
}

void runtime_apply_requests(Runtime& rt, TurnEffects& effects) {
  turn_open_urls(runtime_interaction_view(rt), std::exchange(effects.urls, {}));
  popup_and_dialog_requests_take(rt, effects);
  clipboard_effects_take(rt.clipboard, effects);
  window_requests_keep(rt.window_requests, effects);
}

void runtime_invoke_handler(Runtime& rt, const std::function<void(Cx&)>& callback) {
  host_invoke_handler(runtime_interaction_view(rt), callback, [&rt](TurnEffects& effects) { runtime_apply_requests(rt, effects); });
}

bool interaction_turn(Runtime& rt, double total, double catch_up, double step) {
  InputStampScope stamp(std::nullopt);
  Turn turn{rt, total, catch_up, step};
  return turn.run();
}

}  // namespace zarn
