#include "zarn/src/runtime/commit_drive.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "zarn/src/el/key_path.h"
#include "zarn/src/memo/commit_scope.h"
#include "zarn/src/runtime/commit/apply.h"
#include "zarn/src/runtime/commit/build.h"
#include "zarn/src/runtime/frame_end/live_tick.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/dispatch/field_edit.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/edit_identity.h"
#include "zarn/src/runtime/elements/field_records.h"
#include "zarn/src/runtime/input/focus_repair.h"
#include "zarn/src/runtime/dispatch/modal_focus.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/layout_read/settle.h"
#include "zarn/src/runtime/paint/paint_build.h"
#include "zarn/src/runtime/playground_state/focus_sync.h"
#include "zarn/src/runtime/playground_state/turn.h"
#include "zarn/src/runtime/runtime.h"
#include "zarn/src/runtime/text_mode.h"
#include "zarn/src/runtime/scroll/end_requests.h"
#include "zarn/src/runtime/selection/caret.h"
#include "zarn/src/runtime/selection/service.h"
#include "zarn/src/runtime/viewport.h"
#include "zarn/src/runtime/commit/focused_row.h"
#include "zarn/src/runtime/commit/seen_rows.h"
#include "zarn/src/runtime/commit/text_cache_trim.h"
#include "zarn/src/runtime/window_chrome.h"
#include "zarn/src/telemetry/hooks.h"
#include "zarn/src/telemetry/telemetry.h"
#include "zarn/src/telemetry/perf_warn/commit_budget.h"

namespace zarn {

float zoom_clamp(float z) { return std::isfinite(z) ? std::clamp(z, 0.1f, 10.0f) : 1.0f; }

namespace {

// A table with nothing left standing (no element, or every one leaving) ends what the pointer
// was doing: its press, drags, click counts and the title-bar tracker start afresh.
void pointer_reset_when_nothing_stands(Runtime& rt) {
  const InputTables t = runtime_input_tables(rt);
  for (uint32_t i = 0; i < t.elements.size(); ++i)
    if (!is_exit_masked(t, i)) return;
  pointer_state_reset(rt.input, t);
}

// Closes the commit's timers however the commit ends.
struct CommitTimers {
  Runtime& rt;
  std::function<Instant()> clock;
  std::optional<Instant> start;
  CommitBudgetScope budget;

  explicit CommitTimers(Runtime& r) : rt(r), clock(r.monotonic ? r.monotonic : std::function<Instant()>(monotonic_now)) {
    // With no budget and no interaction measured, no clock is read.
    if (commit_budget_ms() || interaction_in_flight()) start = clock();
    budget = commit_budget_begin(clock);
  }
  ~CommitTimers() {
    commit_budget_end(budget, rt.current_commit_reasons, clock);
    if (start) perf_timer_accumulate(kPhaseCommit, *start);
  }
  CommitTimers(const CommitTimers&) = delete;
  CommitTimers& operator=(const CommitTimers&) = delete;
};

// A view that asked for another zoom: the viewport shrinks or grows by it, the scale follows.
void apply_zoom(Runtime& rt, float zoom) {
  const std::array<float, 2> window = runtime_window_size(rt);
  rt.zoom = zoom;
  runtime_set_viewport(rt, window[0] / zoom, window[1] / zoom, zoom * rt.base_scale);
  rt.rebuild_needed = true;
}

bool press_in_progress(const Runtime& rt) {
  return std::holds_alternative<press_state::Pressing>(rt.input.pointer.press_state);
}

// The elements hover keeps a word of (hovered, or in their hover delays): the commit tells the
// ones it removes.
std::vector<ElementRecord> hovered_records(const Runtime& rt) {
  std::vector<ElementRecord> out;
  const HoverState& h = rt.input.hover;
  if (h.hovered_keys.empty() && rt.input.hover_delays.empty()) return out;
  for (const ElementRecord& r : rt.build.elements) {
    const bool delayed = std::any_of(rt.input.hover_delays.begin(), rt.input.hover_delays.end(),
                                     [&](const HoverDelayEntry& e) { return e.key == r.key_path; });
    if (delayed || std::find(h.hovered_keys.begin(), h.hovered_keys.end(), r.key_path) != h.hovered_keys.end())
      out.push_back(r);
  }
  return out;
}

// The keyboard options the committed root declares, and the height of its caption.
void window_keyboard_options(Runtime& rt) {
  rt.titlebar_height = rt.commit.chrome.caption_height.value_or(0.0f);
  rt.full_keyboard_access = 0;
  rt.show_focusable = 0;
  rt.tooltip_style.reset();
  if (rt.build.elements.empty()) return;
  const ElProps& p = record_props(rt.build.elements[0]);
  rt.full_keyboard_access = p.full_keyboard_access;
  rt.show_focusable = p.show_focusable;
  if (p.tooltip_style) rt.tooltip_style = *p.tooltip_style;
}

// The build took the reused runs whole out of the committed table: where each old element's
// parts stand now (null: left in place). Empty when no run moved, as a build without reuse:
// its readers take a missing entry for null, and a long table's array would be cleared for nothing.
std::vector<const ElementRecord*> old_table_parts(std::span<const ElementRecord> old, const BuildOutput& out) {
  std::vector<const ElementRecord*> parts;
  for (const ElementRun& run : out.runs) {
    if (!run.moved) continue;
    if (parts.empty()) parts.resize(old.size());
    for (uint64_t i = 0; i < run.length; ++i) {
      if (run.old_start + i >= old.size() || run.new_start + i >= out.elements.size()) break;
      parts[run.old_start + i] = &out.elements[run.new_start + i];
    }
  }
  return parts;
}

// The committed element `key` names, though the build took its path or its whole record: the
// one element lookup by path finds there once the table is committed, shown and attached.
std::optional<CommittedElement> committed_element(const FocusRepairInputs& in, const InputTables& tables,
                                                  std::string_view key) {
  if (!tables.scene || tables.scene->index.empty()) return std::nullopt;
  const std::vector<std::string_view> paths = committed_paths(in);
  for (uint32_t k = 0; k < paths.size(); ++k) {
    if (paths[k] != key || is_exit_masked(tables, k) || !element_attached(tables, k)) continue;
    const ElementRecord* moved = k < in.old_parts.size() ? in.old_parts[k] : nullptr;
    return CommittedElement{k, moved ? moved : &in.old_elements[k]};
  }
  return std::nullopt;
}

// The focused key when it lies in the row a virtual list keeps for focus and the list is still
// in the new table: the row is only out of the list's window.
std::optional<std::string> focused_row_out_of_view(const Runtime& rt, const BuildOutput& out) {
  const std::string* focused = focused_key(rt.input.focus);
  if (!focused) return std::nullopt;
  for (const auto& [list, s] : rt.build.lists) {
    if (!s.retained_row_key || !key_path_within_scope(*focused, list + "/" + *s.retained_row_key)) continue;
    for (const ElementRecord& r : out.elements)
      if (r.key_path == list) return *focused;
  }
  return std::nullopt;
}

// A drag in a field follows the field's buffer: a rebuild that makes the field anew, or shows it
// under another path, keeps it going under the new path. A press whose buffer no field of the new
// table shows, or shows hidden, steers no more drags: those queued since the press are cancelled.
void field_press_follow_table(HeldPointerState& held, std::span<const ElementRecord> table,
                              const std::unordered_map<std::string, EditState>& retained) {
  auto* f = std::get_if<field_target::Field>(&held.field_target);
  if (!f) return;
  const ElementRecord* shown = nullptr;
  if (f->identity.owner_before(std::weak_ptr<const EditIdentity>{}) ||
      std::weak_ptr<const EditIdentity>{}.owner_before(f->identity)) {
    if (!edit_identity_unreferenced(table, retained, f->identity))
      shown = edit_identity_field(table, f->key, f->identity.lock());
  } else {
    // A field the commit found no buffer for is followed by its path.
    for (const ElementRecord& r : table)
      if (r.key_path == f->key && r.edit_state()) shown = &r;
  }
  if (shown && !shown->hidden) {
    for (FieldPress& p : held.field_presses)
      if (p.key == f->key) p.key = shown->key_path;
    f->key = shown->key_path;
    return;
  }
  held.field_target = field_target::Lost{};
  field_drags_cancel(held);
}

// Whether a build made after focus moved from `before` to `now` could differ from `out`, with
// nothing but the focus changed: a virtual list builds the focused row outside its window, an
// open playground follows focus into its regions, and reads of the layout settle from the store.
// A closed playground shows the application and its bar, which read no focus.
bool build_reads_focus(const Runtime& rt, const BuildOutput& out, const std::optional<std::string>& before,
                       const std::string* now) {
  const bool playground_open = rt.playground_state && rt.playground_state->mode != PlaygroundMode::Closed;
  if (playground_open || out.route != BuildRoute::Full || !out.watches.empty()) return true;
  return std::any_of(rt.build.lists.begin(), rt.build.lists.end(), [&](const auto& list) {
    return (before && key_path_under(*before, list.first)) || (now && key_path_under(*now, list.first));
  });
}

// Whether focus moved; `rebuild`: the move may have changed what the views read.
bool repair_focus(Runtime& rt, BuildOutput& out, std::span<const uint32_t> fields, TurnEffects& effects,
                  bool& rebuild) {
  const std::string* was = focused_key(rt.input.focus);
  const std::optional<std::string> before = was ? std::optional<std::string>(*was) : std::nullopt;
  bool reached = false;
  // The playground's slot flag, which its views read, moved with the focus.
  bool slot_moved = false;
  edit_identities_bind(out.elements, fields, rt.build.subtree_scan, rt.state.object, rt.state.type);
  // Before focus is repaired: focus moving with the field's buffer to its new path keeps the drag.
  field_press_follow_table(rt.input.pointer.held, out.elements, rt.build.subtree_scan);
  const InputTables tables = runtime_input_tables(rt);
  const std::vector<const ElementRecord*> old_parts = old_table_parts(rt.build.elements, out);
  FocusRepairInputs in;
  in.old_elements = rt.build.elements;
  in.old_parts = old_parts;
  in.old_path_moves = out.key_path_pairs;
  in.new_elements = out.elements;
  in.new_fields = fields;
  in.old_exit_mask = frame_exit_mask(rt);
  in.tables = &tables;
  in.request = std::exchange(effects.focus_key_request, std::nullopt);
  in.press_in_progress = press_in_progress(rt);
  in.modal = &rt.input.modal;
  in.unrealised_row = focused_row_out_of_view(rt, out);
  in.buffer_of = [&rt](const EditOwner& o) -> const EditState* {
    return o.buffer ? o.buffer(rt.state.object, rt.state.type) : nullptr;
  };
  in.retained = &rt.retained_edit_states;
  // The last commit's summary still stands for the committed table until the next one.
  in.old_fields =
      !summary_stands(rt.commit) || rt.commit.summary.has_edit_states != 0 || !fields.empty();
  in.unrealised_edits = &rt.build.subtree_scan;
  in.move = [&rt, &out, &reached, &slot_moved, &in, &tables](std::optional<std::string> target, bool visible) {
    InputView iv = runtime_input_view(rt);
    iv.focus_moved = [&rt, &out, &slot_moved] {
      if (rt.playground_state && playground_focus_slot_in(runtime_playground_view(rt), out.elements))
        slot_moved = true;
    };
    iv.committed_element = [&in, &tables](std::string_view key) { return committed_element(in, tables, key); };
    move_focus(iv, std::move(target), visible, &reached);
  };
  const FocusRepairResult r = focus_repair(rt.input.focus, in);
  // The new table shows the focus as it is now: its fields' carets follow, not only the old table's.
  const std::string* now = focused_key(rt.input.focus);
  field_edit_activate_table(runtime_input_view(rt), out.elements, fields,
                            now ? std::optional<std::string>(*now) : std::nullopt);
  rt.focus_request_marked = r.request_marked;
  // Otherwise the same build again would only repeat `out`.
  rebuild = r.moved && (reached || slot_moved || build_reads_focus(rt, out, before, now));
  return r.moved;
}

CommitInputs commit_inputs(Runtime& rt, TurnEffects& effects) {
  CommitInputs in = commit_inputs_of(effects);
  in.time_scale = rt.motion_speed;
  in.reduced_motion = rt.commit.reduced_motion;
  in.device_scale = rt.request.scale;
  in.viewport_w = rt.request.viewport_w;
  in.viewport_h = rt.request.viewport_h;
  in.virtual_clock = rt.virtual_clock();
  in.clock.host_time = rt.now;
  in.clock.time_scale = rt.motion_speed;
  in.frame_step = rt.pending_motion_step;
  in.work_area_height = rt.work_area_height;
  // A window that sizes its height to its content asks for the fitted height at commit.
  rt.commit.fit_height_to_content = rt.request.auto_height ? 1 : 0;
  const size_t n = rt.build.elements.size();
  const PaintBuildState& p = *rt.painting.paint;
  if (p.visible.size() == n && rt.painting.painted_opacity.size() == n) {
    in.paint.painted = p.visible;
    in.paint.opacity = rt.painting.painted_opacity;
    in.paint.rects = rt.painting.painted_rects;
    if (p.sticky.size() == n) in.paint.sticky = p.sticky;
  }
  return in;
}

// What the last paint applied to each element's children, when it painted the table the
// commit replaces; read in place, as only a flight asks, and for a few nodes.
std::span<const PaintNodeState> last_paint_containers(const Runtime& rt) {
  const PaintBuildState& p = *rt.painting.paint;
  if (p.states.size() != rt.build.elements.size() || p.visible.size() != p.states.size()) return {};
  return p.states;
}

// Paint's per-element memory of scale changes goes with the element's scene node, so that an
// element built again under the same key starts afresh.
void paint_memory_follow_scene(Runtime& rt) {
  auto& memory = rt.painting.paint->scale_memory;
  if (memory.empty()) return;
  std::erase_if(memory, [&](const auto& e) { return !motion::scene_node_index(rt.commit.scene, motion::NodeId(e.first)); });
}

}  // namespace

bool caret_follow(Runtime& rt, std::span<const ElementRecord> table, std::span<const uint32_t> fields) {
  if (!caret_changed(rt.caret_track, runtime_selection_view(rt), table, fields)) return false;
  rt.request.caret = rt.caret_track ? std::optional<std::array<float, 4>>(rt.caret_track->rect) : std::nullopt;
  return true;
}

bool caret_follow(Runtime& rt) { return caret_follow(rt, rt.build.elements, field_records(rt.build.elements)); }

void commit_drive(Runtime& rt, TurnEffects& effects) {
  CommitTimers timers(rt);
  // Closed before the timers, also when a failure unwinds through the commit.
  const CommitScope scope;
  rt.last_commit_time = rt.now;
  // The generation this commit's trim moves the text caches to; the sweep after apply checks it.
  const uint32_t sweep_stamp = text_cache_sweep_stamp(rt.build);
  rt.painting.element_remap.clear();
  if (!effects.bottom_requests.empty())
    scroll_pin_requested_ends(rt.build.scroll.states, rt.build.ids, effects.bottom_requests);
  // The rows the last frame showed stay realised while they are near the new window.
  if (!rt.build.lists.empty()) virtual_seen_rows(rt.build);

  // The playground applies its queued actions before the tree is built around it.
  playground_turn(runtime_playground_view(rt));
  // A story's text render mode holds from the frame that first shows it.
  runtime_text_mode_apply(rt, std::exchange(rt.effects.text_render_mode, 255));
  // Every build of the commit takes the turn's options.
  const BuildOptions options{uint8_t(effects.relayout_only ? 1 : 0), effects.layout_level};
  BuildOutput out = build_in_scope(rt, options, false);
  const float zoom = zoom_clamp(out.zoom_request);
  if (zoom != rt.zoom) {
    // The zoom is followed once per commit, even if the second build asks for yet another.
    apply_zoom(rt, zoom);
    build_output_discard(rt.build, std::move(out));
    out = build_in_scope(rt, options, true);
  }
  const std::string* focused = focused_key(rt.input.focus);
  rt.committed_focus_key = focused ? std::optional<std::string>(*focused) : std::nullopt;

  out = layout_read_settle(runtime_layout_settle_view(rt, options), std::move(out));
  // Focus the commit moves itself is handed over: a modal it opens gives back the earlier focus.
  // The table's fields, found once for the questions about them below: a build that noted them
  // as it placed its records hands them over.
  auto fields_of = [](BuildOutput& o) {
    if (!o.fields) return field_records(o.elements);
    std::vector<uint32_t> noted = std::move(*o.fields);
    o.fields.reset();
    return noted;
  };
  std::vector<uint32_t> fields = fields_of(out);
  bool rebuild = false;
  const bool handed_over = repair_focus(rt, out, fields, effects, rebuild);
  if (rebuild) {
    // What the views show of focus changed: build afresh and settle again.
    build_output_discard(rt.build, std::move(out));
    out = layout_read_settle(runtime_layout_settle_view(rt, options), build_in_scope(rt, options, true));
    fields = fields_of(out);
  }
  // The caret is looked up for every field, read by a view or not, so that a view that starts
  // reading it finds it current; one that reads it is built once more when it moved.
  if (caret_follow(rt, out.elements, fields) && out.view_output.follow_caret) {
    build_output_discard(rt.build, std::move(out));
    out = layout_read_settle(runtime_layout_settle_view(rt, options), build_in_scope(rt, options, true));
  }
  rt.caret_tracking = out.view_output.follow_caret != 0;

  CommitInputs in = commit_inputs(rt, effects);
  in.chrome = ChromeRecord{out.caption_height, out.caption_region};
  in.paint.container_states = last_paint_containers(rt);
  std::vector<ElementRecord> hovered = hovered_records(rt);
  commit_apply(rt.build, rt.commit, std::move(out), in);
  text_cache_sweep(rt.build, sweep_stamp, std::exchange(rt.commit.text_dropped, false));
  paint_memory_follow_scene(rt);
  for (const ElementRecord& r : hovered)
    if (!rt.build.id_index.count(r.node_id)) hover_element_removed(runtime_input_view(rt), r);
  window_keyboard_options(rt);
  // Input between this commit and the next paint reads the new table.
  hits_follow_table(rt.frame.hits, rt.build.id_index, rt.commit.stamp, rt.build.elements, rt.commit.ids_kept_from);
  modal_scope_refresh(rt);
  // The live values the new table binds are current before focus is repaired.
  tick_live_values(runtime_frame_view(rt));
  modal_focus_after_commit(runtime_input_view(rt), rt.committed_focus_key, handed_over);
  focus_group_redirect(runtime_input_view(rt));
  pointer_reset_when_nothing_stands(rt);
  if (!rt.build.lists.empty()) virtual_focused_rows(rt.build, rt.input.focus);
  selection_after_commit(runtime_selection_view(rt));

  rt.rebuild_needed = rt.commit.rebuild_requested != 0;
  rt.relayout_needed = false;
  // A chrome change that moved the title bar's inset shows in the next build.
  runtime_titlebar_inset_follow(rt);
  rt.resize_relayout = false;
  rt.settle_needed = false;
  rt.relayout_elements.clear();
}

}  // namespace zarn
