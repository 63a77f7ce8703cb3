/*
 * Carries file drags and file dialog answers to their handlers. A drag passes through drop_files,
 * which finds the target, keeps the single hover record in input.file_drag in step with it and
 * then calls the target's move or drop handlers. Each of those calls goes through drop_run, which
 * gives it its own Cx and finishes its effects before the next one starts. Hover state is updated
 * before any hover handler runs.
 */
#include "zarn/src/runtime/dispatch/delivery.h"

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "zarn/src/runtime/input/file_dialogs.h"
#include "zarn/src/runtime/input/file_drop.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/selection/selectable.h"
#include "zarn/src/runtime/selection/selection_view.h"

namespace zarn {

// A file-drop handler runs with the point it is about, when known.
template <class F>
void Delivery::drop_run(F&& call, std::optional<std::array<float, 4>> point) {
  found = true;
  Cx cx = new_cx();
  cx.effects.drop_point = point;
  call(cx);
  // The point is valid only during the call, so it is cleared before the effects are handed on.
  cx.effects.drop_point.reset();
  finish(std::move(cx.effects), true);
}

// Local and window coordinates of the point in the first element with the key.
std::optional<std::array<float, 4>> Delivery::drop_point_for(const std::string& key, std::optional<Point> at) {
  if (!at) return std::nullopt;
  const std::optional<uint32_t> e = element_exists_for_key(tables, key);
  if (!e) return std::nullopt;
  const Point local = element_local_point(tables, *e, *at);
  return std::array<float, 4>{local.x, local.y, at->x, at->y};
}

// Finds the hover handler for the key as the tables stand now. The result is empty when the
// element, its drop target or that handler is absent, which drop_hover takes as its cue to use the
// saved one.
Delivery::DropHoverFn Delivery::drop_hover_handler(const std::string& key, bool accepts) {
  const std::optional<uint32_t> e = element_index_for_key(tables, key);
  if (!e) return {};
  const std::shared_ptr<const DropTargetSpec>& spec = record_handlers(tables.elements[*e]).drop_target;
  if (!spec) return {};
  return accepts ? spec->on_drop_hover : spec->on_drop_rejected_hover;
}

// The element showing the drop hover changes: the old one hears it leave (through the handler
// that heard it enter when it is gone), then the new one hears it enter.
bool Delivery::drop_hover(std::optional<std::pair<std::string, bool>> next, std::optional<Point> at) {
  DropHoverState& state = dv.in.input.file_drag.hover;
  if (!next && !state.target) return false;
  // The same target with a changed verdict still counts as a change: going from accepted to
  // rejected calls on_drop_hover with false, then on_drop_rejected_hover with true.
  if (next && state.target && next->first == *state.target && next->second == state.accepts) return false;
  DropHoverState old = std::exchange(state, DropHoverState{});
  DropHoverState now;
  if (next) {
    // The handler is saved with the state so that the leave notice can still be given once the
    // element is gone.
    now = DropHoverState{next->first, next->second, drop_hover_handler(next->first, next->second)};
    state = now;
  }
  bool ran = false;
  auto notice = [&](const DropHoverState& h, bool entered) {
    if (!h.target) return;
    DropHoverFn fn = drop_hover_handler(*h.target, h.accepts);
    if (!fn) fn = h.handler;
    if (!fn) return;
    trace([&] { return std::string(h.accepts ? "drop-hover" : "drop-rejected-hover") + (entered ? ":true:" : ":false:") + *h.target; });
    // Only entering carries a point; a leave is reported without one.
    drop_run([&](Cx& cx) { fn(cx, entered); }, entered ? drop_point_for(*h.target, at) : std::nullopt);
    ran = true;
  };
  notice(old, false);
  notice(now, true);
  return ran;
}

// Files over the window: the target under the pointer gets the hover, and follows the
// pointer while it takes them.
bool Delivery::drop_move(const std::vector<std::string>& paths, std::optional<Point> at) {
  std::optional<DropTarget> found_target = drop_target_find(tables, paths, at);
  std::optional<std::pair<std::string, bool>> next;
  // One accepted file is enough for the accepting hover: three files of which one fits count as
  // accepted.
  if (found_target) next.emplace(tables.elements[found_target->element].key_path, !found_target->accepted.empty());
  if (std::optional<FileDragHover>& drag = dv.in.input.file_drag.drag) {
    drag->target = next ? std::optional<std::string>(next->first) : std::nullopt;
    drag->target_accepts = next && next->second;
  }
  const bool hovered = drop_hover(next, at);
  // From here on the hover's own result is returned when no move handler can run, so a hover
  // change still counts as handled.
  if (!next || !next->second || !at) return hovered;
  const std::optional<uint32_t> e = element_index_for_key(tables, next->first);
  if (!e) return hovered;
  // Copying the shared pointer keeps the spec alive while its handler runs.
  const std::shared_ptr<const DropTargetSpec> spec = record_handlers(tables.elements[*e]).drop_target;
  const std::optional<std::array<float, 4>> point = drop_point_for(next->first, at);
  if (!spec || !spec->on_drop_move || !point) return hovered;
  trace([&] { return "drop-move:" + next->first; });
  drop_run([&](Cx& cx) { spec->on_drop_move(cx, (*point)[0], (*point)[1], (*point)[2], (*point)[3]); }, point);
  return true;
}

// Phase 0 reports files at a point, phase 1 replays the stored drag at its latest position, phase
// 2 drops, and any other phase just ends the hover.
void Delivery::drop_files(interaction::DropFiles d) {
  switch (d.phase) {
    case 0:
      // The call stands before the || so that it runs even when handled is already true.
      handled = drop_move(d.paths, d.point) || handled;
      return;
    case 1: {
      std::optional<FileDragHover>& drag = dv.in.input.file_drag.drag;
      if (!drag) return;
      drag->move_pending = false;
      // A copy, so the list stays intact whatever drop_move and its handlers do to the drag.
      const std::vector<std::string> paths = drag->paths;
      handled = drop_move(paths, drag->position) || handled;
      return;
    }
    case 2: {
      // The target is chosen before the hover ends, so the leave handler runs first but does not
      // affect this choice.
      std::optional<DropTarget> target = drop_target_find(tables, d.paths, d.point);
      handled = drop_hover(std::nullopt, d.point) || handled;
      if (!target) return;
      const ElementRecord& r = tables.elements[target->element];
      const std::shared_ptr<const DropTargetSpec> spec = record_handlers(r).drop_target;
      if (!spec) return;
      const std::string key = r.key_path;
      const std::optional<std::array<float, 4>> point = drop_point_for(key, d.point);
      // Accepted and rejected files are reported separately, and one drop can do both: with two of
      // three files accepted, on_drop_files gets two, then on_drop_rejected gets one.
      if (!target->accepted.empty() && spec->on_drop_files) {
        trace([&] { return "drop-files:" + std::to_string(target->accepted.size()) + ":" + key; });
        drop_run([&](Cx& cx) { spec->on_drop_files(cx, target->accepted); }, point);
        handled = true;
      }
      if (!target->rejected.empty() && spec->on_drop_rejected) {
        trace([&] { return "drop-rejected:" + std::to_string(target->rejected.size()) + ":" + key; });
        drop_run([&](Cx& cx) { spec->on_drop_rejected(cx, target->rejected); }, point);
        handled = true;
      }
      return;
    }
    default:
      handled = drop_hover(std::nullopt, d.point) || handled;
      return;
  }
}

// An answer that file_dialog_result does not take ends here with nothing finished. Otherwise
// dialog requests are processed before finish, because finish is given the effects by move.
void Delivery::file_dialog(const interaction::FileDialogResult& r) {
  Cx cx = new_cx();
  if (!file_dialog_result(dv.in, r.request_id, r.answer, cx)) return;
  file_dialog_requests_take(dv.in, cx.effects);
  finish(std::move(cx.effects), true);
}

}  // namespace zarn
