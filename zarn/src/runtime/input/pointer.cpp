/*
 * Turns pointer and key input into interactions queued on InputState, carrying the current press
 * in PointerState from call to call. A press settles text selection and focus and stores a
 * Pressing record; moves feed that record, a selection drag, a text field or a drag out of the
 * window; the release reads it to choose among drag end, link, press and double press. Pressed
 * elements are remembered by key path and looked up again at each use, because the table can
 * change in between. Selection, tooltip and title-bar work goes to the optional services of
 * InputNeighbours.
 */
#include "zarn/src/runtime/input/pointer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "zarn-base/src/saturate.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/records/record_parts.h"

namespace zarn {

namespace {

// Calls a neighbour's service when it is there.
template <class Fn, class... Args>
void call(const InputTables& t, Fn InputNeighbours::*member, Args&&... args) {
  if (t.neighbours && t.neighbours->*member) (t.neighbours->*member)(std::forward<Args>(args)...);
}

// Asks a neighbour's query; an absent service answers `none`.
template <class R, class Fn, class... Args>
R ask(const InputTables& t, Fn InputNeighbours::*member, R none, Args&&... args) {
  if (t.neighbours && t.neighbours->*member) return (t.neighbours->*member)(std::forward<Args>(args)...);
  return none;
}

void select(const InputTables& t, SelectionCommand c) { call(t, &InputNeighbours::selection_command, c); }

void queue(InputState& s, Interaction i) { push_interaction(s.interactions, std::move(i)); }

bool something_focused(const InputState& s) { return focused_key(s.focus) != nullptr; }

// A walk up the parents ends at a hidden element or one outside the modal scope, so nothing above
// it is considered either.
bool stops_chain(const InputTables& t, uint32_t i) {
  return t.elements[i].hidden != 0 || (t.modal && t.modal->outside(i));
}

Point element_size(const ElementRecord& r) { return {r.abs_rect[2] - r.abs_rect[0], r.abs_rect[3] - r.abs_rect[1]}; }

// Where a field's content starts inside the element.
Point content_offset(const ElementRecord& r) { return {r.insets()[0], r.insets()[1]}; }

bool inside_window(const InputTables& t, Point p) {
  return p.x >= 0 && p.x < t.window_width && p.y >= 0 && p.y < t.window_height;
}

// An enabled drag-out source takes precedence over on_drag, and such an element hears no Drag
// interactions. pointer_press makes the same choice, which keeps the Start, Move and End of a drag
// together.
bool drags_itself(const InputTables& t, const ElementRecord& r) {
  const ElHandlers& h = record_handlers(r);
  return h.on_drag && !(h.drag_out_source && t.drag_out_enabled);
}

// The key is moved out before the record that owns it is reset. Without a drag out this does
// nothing, so callers needn't check first.
void end_drag_out(InputState& s) {
  if (!s.pointer.drag_out) return;
  std::string key = std::move(s.pointer.drag_out->key);
  s.pointer.drag_out.reset();
  queue(s, interaction::DragEnd{std::move(key), DropOutcome::Cancelled});
}

// Counter, target and pending field drags go together; a counter left behind could make the next
// click in the field count as a repeated one.
void field_press_forget(PointerState& p) {
  press_counter_forget(p.held.field_counter);
  p.held.field_target = field_target::Idle{};
  field_drags_cancel(p.held);
}

// At the press, the current point and the press point are the same. Click count, link and drag-out
// arming are left for the caller to fill in.
PointerPress press_record(const InputTables& t, uint32_t element, Point p) {
  PointerPress r;
  const ElementRecord& e = t.elements[element];
  r.key = e.key_path;
  r.text_input_position = text_input_position(t, p);
  r.local = element_local_point(t, element, p);
  r.element_size = element_size(e);
  r.press_local = r.local;
  r.window = p;
  r.press_point = p;
  r.press_time = t.now;
  return r;
}

// The rows of selectable items, for a selection end between them.
struct SelectableItem {
  uint32_t element = 0;
  HitRect rect;
};

// Prefers the element's box and falls back to the rectangle in its record. The box stores an
// origin and a size, while abs_rect stores two corners.
HitRect element_rect(const InputTables& t, uint32_t i) {
  if (i < t.boxes.size() && t.boxes[i]) {
    const ElementBox& b = *t.boxes[i];
    return {b.x, b.y, b.x + b.width, b.y + b.height};
  }
  const ElementRecord& r = t.elements[i];
  return {r.abs_rect[0], r.abs_rect[1], r.abs_rect[2], r.abs_rect[3]};
}

uint64_t text_length(const ElementRecord& r) {
  const TextContent* text = r.text.get();
  return text ? text->text.size() : 0;
}

// The new moving end of a selection drag: the nearest item in the row under the pointer, or,
// between rows, the end of the row above (dragging forward) or the start of the row below.
std::optional<selection_command::DragTo> selection_drag_end(const InputTables& t, Point p) {
  // When the service names a single element, the end can only lie in that one, wherever the
  // pointer is, and the search through rows is skipped.
  if (std::optional<uint32_t> single = ask(t, &InputNeighbours::selection_single_element, std::optional<uint32_t>())) {
    std::optional<uint64_t> off = ask(t, &InputNeighbours::selectable_offset_at, std::optional<uint64_t>(), *single, p);
    if (!off) return std::nullopt;
    return selection_command::DragTo{*single, *off};
  }
  std::vector<SelectableItem> items;
  for (uint32_t i = 0; i < t.elements.size(); ++i) {
    const ElementRecord& r = t.elements[i];
    if (r.edit_state() || !record_plain_selectable_text(r) || r.hidden || is_exit_masked(t, i)) continue;
    items.push_back({i, element_rect(t, i)});
  }
  if (items.empty()) return std::nullopt;
  // Rows grow from items sorted by their top. Items spanning 0 to 20 and 10 to 30 merge into one
  // row of 0 to 30; one starting at 30 opens a new row, since touching edges don't overlap. The
  // stable sort keeps table order among equal tops.
  std::stable_sort(items.begin(), items.end(),
                   [](const SelectableItem& a, const SelectableItem& b) { return a.rect.y0 < b.rect.y0; });
  struct Row {
    size_t first, end;
    float top, bottom;
  };
  std::vector<Row> rows;
  for (size_t k = 0; k < items.size(); ++k) {
    const HitRect& r = items[k].rect;
    if (!rows.empty() && r.y0 < rows.back().bottom) {
      rows.back().end = k + 1;
      rows.back().bottom = std::max(rows.back().bottom, r.y1);
    } else {
      rows.push_back({k, k + 1, r.y0, r.y1});
    }
  }
  for (const Row& row : rows) {
    if (!(row.top <= p.y && p.y < row.bottom)) continue;
    size_t best = row.first;
    float best_distance = std::numeric_limits<float>::infinity();
    for (size_t k = row.first; k < row.end; ++k) {
      const HitRect& r = items[k].rect;
      // Zero inside the item, otherwise the gap to its nearer edge. With items at 0 to 50 and 80
      // to 120, x = 60 is 10 from the first and 20 from the second, so the first wins; a tie keeps
      // the earlier item.
      const float d = p.x < r.x0 ? r.x0 - p.x : (p.x >= r.x1 ? p.x - r.x1 : 0.0f);
      if (d < best_distance) {
        best_distance = d;
        best = k;
      }
    }
    std::optional<uint64_t> off =
        ask(t, &InputNeighbours::selectable_offset_at, std::optional<uint64_t>(), items[best].element, p);
    if (!off) return std::nullopt;
    return selection_command::DragTo{items[best].element, *off};
  }
  const Row* above = nullptr;
  const Row* below = nullptr;
  for (const Row& row : rows) {
    if (row.bottom <= p.y) above = &row;
    if (!below && row.top > p.y) below = &row;
  }
  // The anchor's top decides the direction. With rows at 0 to 20 and 30 to 50 and the pointer at y
  // = 25, an anchor at 0 means forward and gives the end of the first row; an anchor at 30 means
  // backward and gives the start of the second. Without an anchor, only a pointer with no row
  // below it counts as forward.
  bool forward = below == nullptr;
  if (std::optional<uint32_t> a = ask(t, &InputNeighbours::selection_anchor_element, std::optional<uint32_t>())) {
    if (*a < t.elements.size()) forward = element_rect(t, *a).y0 < p.y;
  }
  if ((forward && above) || !below) {
    const uint32_t e = items[above->end - 1].element;
    return selection_command::DragTo{e, text_length(t.elements[e])};
  }
  return selection_command::DragTo{items[below->first].element, 0};
}

// A press on an overlay that lets focus through: the first focus target below it.
void focus_passing_through(InputState& s, const InputTables& t, uint32_t x, Point p) {
  std::optional<uint32_t> target;
  static const std::vector<HitRegion> kNoRegions;
  const std::vector<HitRegion>& regions = t.hits ? t.hits->regions : kNoRegions;
  for (size_t n = regions.size(); n-- > 0 && !target;) {
    const HitRegion& region = regions[n];
    if (!hit_rect_lookup(t, region.node_id, region.rect, p)) continue;
    std::optional<uint32_t> e = region_element(t, region.node_id);
    // The overlay's own subtree is never chosen.
    if (!e || *e == x || key_within_scope(t.elements, *e, x)) continue;
    if (is_exit_masked(t, *e) || stops_chain(t, *e)) continue;
    // The element under the point need not take focus itself; the nearest ancestor that can, and
    // is visible for it, is chosen.
    for (std::optional<uint32_t> a = e; a; a = element_parent(t, *a)) {
      const ElementRecord& r = t.elements[*a];
      const FocusRecord& f = record_focus(r);
      const bool candidate = (f.focusable != 0 && f.focus_visual != 2) || element_is_focusable(t, r) ||
                             record_editable(r);
      if (candidate && element_visible_for_focus(t, *a)) {
        target = a;
        break;
      }
    }
    // The first region under the point decides, even when nothing on its way up takes focus.
    break;
  }
  if (target) {
    queue(s, interaction::FocusElement{t.elements[*target].key_path});
  } else if (something_focused(s)) {
    queue(s, interaction::ClearFocus{});
  }
}

void focus_on_press(InputState& s, const InputTables& t, uint32_t x, bool link_under, Point p) {
  // A press on a link leaves focus where it is.
  if (link_under) return;
  const ElementRecord& xr = t.elements[x];
  if (record_focus(xr).focus_passes_through) {
    focus_passing_through(s, t, x, p);
    return;
  }
  std::vector<uint32_t> chain;
  for (std::optional<uint32_t> a = x; a; a = element_parent(t, *a)) {
    if (stops_chain(t, *a)) break;
    chain.push_back(*a);
  }
  // A flag on the element or on an ancestor up to the end of the chain counts. Either one prevents
  // focus from being cleared; preserves also stops it from moving, whereas keeps still lets it go
  // to a focusable ancestor.
  bool keeps = false;
  bool preserves = false;
  for (uint32_t c : chain) {
    keeps = keeps || record_focus(t.elements[c]).keeps_focus != 0;
    preserves = preserves || record_focus(t.elements[c]).preserves_selection != 0;
  }
  const bool selectable = record_plain_selectable_text(xr);
  const bool self =
      record_focus(xr).focusable != 0 || (element_is_focusable(t, xr) && !keeps && !preserves);
  // Looked for only when the pressed element won't take focus itself. Plain selectable text skips
  // the search, so pressing it to select moves focus neither to the text nor to what surrounds it.
  std::optional<uint32_t> ancestor;
  if (!self && !selectable && xr.parent) {
    for (size_t k = 1; k < chain.size(); ++k) {
      const ElementRecord& a = t.elements[chain[k]];
      const FocusRecord& f = record_focus(a);
      const bool candidate = f.focus_group != 0 || (f.focus_visual != 2 && f.focusable != 0);
      if (candidate && (element_is_focusable(t, a) || record_editable(a)) && element_visible_for_focus(t, chain[k])) {
        ancestor = chain[k];
        break;
      }
    }
  }
  if (!preserves) {
    if (self && !selectable) {
      queue(s, interaction::FocusElement{xr.key_path});
      return;
    }
    if (ancestor) {
      queue(s, interaction::FocusElement{t.elements[*ancestor].key_path});
      return;
    }
  }
  if (keeps || preserves) return;
  // If a parent would receive the press as a text field, focus is left alone instead of cleared.
  // This walk uses the plain parent links, not the shortened chain.
  for (std::optional<uint32_t> a = element_parent(t, x); a; a = element_parent(t, *a)) {
    if (focus_target_on_press(t, *a).focus) return;
  }
  // Tab navigation resumes where the pointer pressed.
  if (t.full_keyboard_access) focus_set_state(s.focus, focus_request::SetStartPoint{xr.key_path});
  if (something_focused(s)) queue(s, interaction::ClearFocus{});
}

// The text selection a press starts, extends or clears.
void selection_on_press(InputState& s, const InputTables& t, std::optional<uint32_t> x, Point p) {
  if (x) {
    for (std::optional<uint32_t> a = x; a; a = element_parent(t, *a)) {
      if (stops_chain(t, *a)) break;
      if (record_focus(t.elements[*a]).preserves_selection) return;
    }
  }
  std::optional<uint32_t> y = hit_test_point(t, p);
  const bool plain = y && !t.elements[*y].edit_state() && record_plain_selectable_text(t.elements[*y]);
  // A press off plain selectable text, or on a link within it, drops the selection. Forgetting the
  // counter makes the next press on text count as a first one.
  if (!plain || ask(t, &InputNeighbours::link_at_point, std::optional<uint64_t>(), *y, p)) {
    select(t, selection_command::Clear{});
    press_counter_forget(s.pointer.selection_counter);
    return;
  }
  std::optional<uint64_t> off = ask(t, &InputNeighbours::selectable_offset_at, std::optional<uint64_t>(), *y, p);
  if (!off) return;
  const ElementRecord& yr = t.elements[*y];
  const uint32_t count =
      press_count_update(s.pointer.selection_counter, t.now, p, t.double_press_interval, yr.key_path);
  // Only a first press extends the existing selection; a second one in quick succession starts a
  // new selection by words, even with Shift down.
  if (count == 1 && s.pointer.shift_extends && ask(t, &InputNeighbours::selection_extendable, false, *y)) {
    select(t, selection_command::Extend{*y, *off});
    return;
  }
  const SelectionGranularity g = count == 1   ? SelectionGranularity::Characters
                                 : count == 2 ? SelectionGranularity::Words
                                              : SelectionGranularity::Lines;
  select(t, selection_command::Start{yr.key_path, *y, *off, g});
}

void press_in_field(InputState& s, const InputTables& t, uint32_t field, Point p, bool is_double) {
  PointerState& ps = s.pointer;
  const ElementRecord& f = t.elements[field];
  const Point local = element_local_point(t, field, p);
  uint8_t count = 1;
  // A press with Shift has count 1 and restarts the counting, so a click right after it is not a
  // double. Other counts are capped before they are narrowed to eight bits.
  if (ps.current_modifiers.shift) {
    press_counter_forget(ps.held.field_counter);
  } else {
    count = uint8_t(std::min<uint32_t>(
        press_count_update(ps.held.field_counter, t.now, p, t.double_press_interval, f.key_path), kFieldClickCap));
  }
  ps.held.field_target = field_target::Field{f.key_path, f.edit_state()->identity};
  // The count stored here is also the one pointer_move gives to the drags it appends, so a drag
  // begun by a double click keeps a count of 2.
  ps.held.field_presses.push_back(
      {f.key_path, ps.current_modifiers.shift ? FieldPressKind::ShiftPress : FieldPressKind::Press, count});
  // The field gets a point measured from its content: with a left inset of 8 and a top inset of 4,
  // the local point 20, 10 becomes 12, 6.
  const Point offset = content_offset(f);
  queue(s, interaction::FieldPointer{f.key_path, {local.x - offset.x, local.y - offset.y}});
  PointerPress r = press_record(t, field, p);
  r.click_count = count;
  r.is_double = is_double;
  ps.press_state = press_state::Pressing{std::move(r)};
}

// Starts a drag out of the window when the element's source answers data; answers whether it did.
bool drag_out_start(InputState& s, const InputTables& t, const PointerPress& r) {
  std::optional<uint32_t> e = element_exists_for_key(t, r.key);
  if (!e) return false;
  const ElementRecord& er = t.elements[*e];
  const ElHandlers& h = record_handlers(er);
  if (!h.drag_out_source) return false;
  Cx cx = handler_requests_new(t.handler_seed);
  // The source is called at once rather than through the queue, because its answer decides whether
  // this press turns into a drag out at all.
  std::optional<DragData> data = (*h.drag_out_source)(cx);
  // Data without items, image or label counts as a refusal. The pointer state is still untouched
  // here, so the press can go on as an ordinary one.
  if (!data || (data->items.empty() && !data->image && !data->label)) return false;

  const HitRect rect = element_rect(t, *e);
  HitRect visible = rect;
  if (t.hits && *e < t.hits->clips.size() && t.hits->clips[*e]) {
    const HitRect& c = *t.hits->clips[*e];
    const float sc = t.scale_factor;
    // The clip is divided by the scale factor to match the element's units: at scale 2, a clip
    // edge at 200 cuts the element at 100.
    visible = {std::fmax(rect.x0, c.x0 / sc), std::fmax(rect.y0, c.y0 / sc), std::fmin(rect.x1, c.x1 / sc),
               std::fmin(rect.y1, c.y1 / sc)};
  }
  if (s.trace.active()) trace_log_push(s.trace.log, trace_line("drag-out ", r.key));
  // A drag out still on record is ended first, so its DragEnd is queued ahead of the new
  // DragStart.
  end_drag_out(s);
  queue(s, interaction::DragStart{r.key});
  DragOutRecord out;
  out.key = r.key;
  out.data = std::move(*data);
  out.visible_origin = {visible.x0, visible.y0};
  // An element that lies wholly outside its clip would come out with a negative size; it is held
  // at zero.
  out.visible_size = {std::max(0.0f, visible.x1 - visible.x0), std::max(0.0f, visible.y1 - visible.y0)};
  out.element_origin = {rect.x0, rect.y0};
  out.element_size = {rect.x1 - rect.x0, rect.y1 - rect.y0};
  out.press_point = r.press_point;
  s.pointer.drag_out = std::move(out);
  s.pointer.press_state = press_state::Idle{};
  return true;
}

}  // namespace

std::optional<std::array<int32_t, 2>> text_input_position(const InputTables& t, Point p) {
  if (!t.text_input_offset) return std::nullopt;
  // Scales to pixels, then adds the offset in 64 bits so that the sum can't overflow before it is
  // clamped to 32. With scale 2 and an offset of -100, a coordinate of 10.5 becomes 21 and then
  // -79.
  auto axis = [&](float v, int32_t offset) {
    const int64_t px = round_saturate<int32_t>(double(v) * double(t.scale_factor));
    const int64_t sum = px + int64_t(offset);
    return int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  };
  return std::array<int32_t, 2>{axis(p.x, (*t.text_input_offset)[0]), axis(p.y, (*t.text_input_offset)[1])};
}

DragEvent drag_event_of(const InputTables& t, const PointerPress& r, uint32_t element, Point p, DragPhase phase) {
  DragEvent e;
  e.text_input_position = text_input_position(t, p);
  e.local = element_local_point(t, element, p);
  e.element_size = r.element_size;
  e.press_local = r.press_local;
  // Measured from the press point, not from the previous move, so each event carries the whole
  // distance and a receiver must not add them up.
  e.delta = phase == DragPhase::Start ? Point{} : Point{p.x - r.press_point.x, p.y - r.press_point.y};
  e.extra = r.extra;
  e.click_count = r.click_count;
  e.window = p;
  e.cancelled = r.cancelled;
  e.phase = phase;
  e.button = r.button;
  e.extra_button = r.extra_button;
  return e;
}

void key_event_route(InputState& s, const InputTables& t, const KeyEvent& event, bool released) {
  call(t, &InputNeighbours::tooltip_activity, std::nullopt);
  // An Escape that cancels a drag is used up here and never becomes a KeyStroke; with no drag to
  // cancel it is queued like other keys.
  if (std::holds_alternative<key::Escape>(event.key) && pointer_drag_cancel(s, t, s.pointer.pointer_position)) return;
  queue(s, interaction::KeyStroke{event, false, released});
}

void pointer_modifiers_set(InputState& s, const InputTables& t, const KeyInput& input) {
  PointerState& p = s.pointer;
  if (const auto* k = std::get_if<key_input::Key>(&input)) {
    // A key event refreshes the current modifiers but leaves shift_extends alone, which follows
    // the modifier reports in the next branch. The last branch, for input that is neither, clears
    // both.
    p.current_modifiers = k->modifiers;
    if (k->pressed) call(t, &InputNeighbours::tooltip_activity, std::nullopt);
    // Returning here also keeps the Escape out of the KeyboardInput queue, so it cancels the drag
    // and does nothing else.
    if (k->pressed && k->code == key_code::kEscape && pointer_drag_cancel(s, t, p.pointer_position)) return;
  } else if (const auto* m = std::get_if<key_input::ModifiersChanged>(&input)) {
    p.shift_extends = m->modifiers.shift;
    p.current_modifiers = m->modifiers;
  } else {
    p.shift_extends = false;
    p.current_modifiers = Modifiers{};
    call(t, &InputNeighbours::tooltip_activity, std::nullopt);
  }
  queue(s, interaction::KeyboardInput{std::nullopt, input});
}

void wheel_sequence_restart(InputState& s) {
  PointerState& p = s.pointer;
  p.wheel_counter += 1;
  p.wheel_input_sequence = p.wheel_counter;
  p.wheel_phase = 0;
  p.wheel_phase_flag = 0;
  p.wheel_last_known = false;
  // A Wheel interaction still waiting in the queue belongs to the sequence before this restart.
  // While there is one, the old sequence number and latch stay in place; otherwise both start
  // afresh together.
  const bool wheel_queued = std::any_of(s.interactions.begin(), s.interactions.end(), [](const InteractionEntry& e) {
    return e.interaction.get_if<interaction::Wheel>() != nullptr;
  });
  if (!wheel_queued) {
    p.wheel_sequence = p.wheel_counter;
    p.wheel_latch = WheelLatch{};
  }
}

void pointer_left_window(InputState& s, const InputTables& t) {
  PointerState& p = s.pointer;
  wheel_sequence_restart(s);
  PointerPress* r = pressing(p);
  // With no button down the pointer is forgotten at once, and hover is refreshed without it.
  // During a press its last position is kept and only the flag is set, which pointer_release picks
  // up.
  if (!p.secondary && !r) {
    p.pointer_position.reset();
    p.hover_key.reset();
    call(t, &InputNeighbours::hover_refresh);
    return;
  }
  // The press stays; its release treats the pointer as gone.
  if (r) r->left_window = true;
  if (p.secondary) p.secondary->left_window = true;
}

bool pointer_drag_cancel(InputState& s, const InputTables& t, std::optional<Point> point) {
  PointerState& ps = s.pointer;
  PointerPress* r = pressing(ps);
  // Applies only to a press on an element that handles its own drag; a press held by a text field
  // or one without a drag handler answers false and is left as it is.
  if (!r || !std::holds_alternative<field_target::Idle>(ps.held.field_target)) return false;
  std::optional<uint32_t> e = element_exists_for_key(t, r->key);
  if (!e || !drags_itself(t, t.elements[*e])) return false;
  const Point p = point.value_or(r->press_point);
  // The press is moved out before press_state becomes Idle, which destroys the record r points to.
  // It is marked cancelled before the event is made, so the handler's End event carries the flag.
  PointerPress press = std::move(*r);
  press.cancelled = true;
  DragEvent event = drag_event_of(t, press, *e, p, DragPhase::End);
  ps.press_state = press_state::Idle{};
  queue(s, interaction::Drag{std::move(press.key), event});
  press_timer_update(ps.press_timer, press_timer_command::Cancel{});
  select(t, selection_command::EndDrag{});
  return true;
}

// The drag is cancelled first, while press and pointer position still exist to build its End
// event. pointer_left_window comes after both presses are cleared; with one of them left, it would
// only mark it and keep the position.
void pointer_cancel_all(InputState& s, const InputTables& t) {
  PointerState& p = s.pointer;
  call(t, &InputNeighbours::titlebar, TitlebarEvent{titlebar_event::Reset{}});
  pointer_drag_cancel(s, t, p.pointer_position);
  end_drag_out(s);
  press_timer_update(p.press_timer, press_timer_command::Cancel{});
  select(t, selection_command::EndDrag{});
  field_press_forget(p);
  if (pressing(p)) p.press_state = press_state::Idle{};
  p.secondary.reset();
  pointer_left_window(s, t);
  // A file drag over the window ends with the pointer's other business.
  if (std::optional<FileDragHover> drag = std::exchange(s.file_drag.drag, std::nullopt))
    queue(s, interaction::DropFiles{3, p.pointer_position, {}});
}

// Unlike pointer_cancel_all, this drops the press without a cancelled Drag event and keeps the
// pointer position. A drag out of the window does still get its DragEnd.
void pointer_state_reset(InputState& s, const InputTables& t) {
  PointerState& p = s.pointer;
  p.press_state = press_state::Idle{};
  p.secondary.reset();
  end_drag_out(s);
  select(t, selection_command::EndDrag{});
  field_press_forget(p);
  p.hover_key.reset();
  call(t, &InputNeighbours::titlebar, TitlebarEvent{titlebar_event::Reset{}});
  press_counter_forget(p.press_counter);
  // The drag's target and the drop hover are forgotten without notices.
  if (s.file_drag.drag) {
    s.file_drag.drag->target.reset();
    s.file_drag.drag->target_accepts = false;
  }
  s.file_drag.hover = DropHoverState{};
}

void pointer_press(InputState& s, const InputTables& t, Point p) {
  PointerState& ps = s.pointer;
  // Another button is down: the primary press only moves the pointer.
  if (const PointerPress* other = pressing(ps); other && other->button != 0) {
    ps.pointer_position = p;
    return;
  }
  end_drag_out(s);
  call(t, &InputNeighbours::titlebar_clear_result);
  ps.pointer_position = p;
  call(t, &InputNeighbours::hover_guard_input);
  focus_set_state(s.focus, focus_request::HideRing{});
  call(t, &InputNeighbours::tooltip_activity, std::optional<Point>(p));
  // A press cancels every pending enter; hovers already on stay. New delayed hovers wait for a move.
  for (const std::string& key : hover_delay_keys(s.hover_delays)) hover_delay_step(s.hover_delays, key, hover_delay_event::Cancel{});
  // Holds until pointer_move sees a different position; a move reported at the same point doesn't
  // lift it.
  s.hover.delay_hold = true;
  ps.pressed_still = true;

  const std::optional<uint32_t> x = press_target_at(t, p);
  if (!x || !focus_target_on_press(t, *x).focus) field_press_forget(ps);

  // With a modal open, a press that hits nothing or something outside the scope goes no further:
  // it moves no focus, starts no selection and stores no press. It dismisses the modal only if the
  // root's handler asks for outside presses.
  if (t.modal && t.modal->active() && (!x || stops_chain(t, *x))) {
    const uint64_t root = t.modal->scope_root;
    if (root < t.elements.size()) {
      const auto& dismiss = record_handlers(t.elements[root]).dismiss;
      if (dismiss && dismiss->on_outside_press) queue(s, interaction::Dismiss{t.elements[root].key_path});
    }
    return;
  }

  if (t.playground_panels) {
    const auto [left, right] = *t.playground_panels;
    // With side panels 200 and 300 wide in a window of 1000, x = 200 is still zone 0, 201 is zone
    // 1 and 700 is zone 2.
    const uint8_t zone = p.x < left + 1.0f ? 0 : (p.x >= t.window_width - right ? 2 : 1);
    const std::string* f = focused_key(s.focus);
    call(t, &InputNeighbours::playground_press_zone, zone, f ? std::optional<std::string>(*f) : std::nullopt);
  }

  selection_on_press(s, t, x, p);

  const double interval = t.double_press_interval;
  if (!x) {
    call(t, &InputNeighbours::titlebar,
         TitlebarEvent{titlebar_event::AreaPress{p.y < t.titlebar_height, t.now, p, interval}});
    if (something_focused(s)) queue(s, interaction::ClearFocus{});
    return;
  }

  const ElementRecord& xr = t.elements[*x];
  const ElHandlers& h = record_handlers(xr);
  // selection_on_press may just have started a selection on this element. Ending its drag keeps
  // the coming movement from selecting text as well as dragging.
  if (h.on_drag || h.drag_out_source) select(t, selection_command::EndDrag{});
  const std::optional<uint64_t> link = ask(t, &InputNeighbours::link_at_point, std::optional<uint64_t>(), *x, p);

  std::optional<LastPress> previous;
  // Idle, Pressing and LastPress share one variant, so the earlier press has to be taken out
  // before this one is stored. It is used up even if the new press turns out not to be a double.
  if (auto* last = std::get_if<LastPress>(&ps.press_state)) {
    previous = std::move(*last);
    ps.press_state = press_state::Idle{};
  }
  const double now = t.now;
  const FocusOnPress focus = focus_target_on_press(t, *x);

  // A bare title-bar area moves the window.
  if (record_props(xr).title_bar && !h.on_press && !h.on_double_press && !h.on_drag && !h.drag_out_source &&
      !focus.focus) {
    // The press is handed to the title bar and no Pressing record is stored, so its release queues
    // no Press.
    call(t, &InputNeighbours::titlebar, TitlebarEvent{titlebar_event::ElementPress{now, p, interval}});
    if (something_focused(s)) queue(s, interaction::ClearFocus{});
    return;
  }

  const uint32_t count = press_count_update(ps.press_counter, now, p, interval, xr.key_path);
  // The earlier press must be on the same element, no older than the interval and within the
  // distance on each axis separately. The time runs from press to press, not from the earlier
  // release.
  const bool is_double = h.on_double_press && previous && previous->key == xr.key_path &&
                         now - previous->time <= interval &&
                         std::fabs(p.x - previous->point.x) <= kDoublePressDistance &&
                         std::fabs(p.y - previous->point.y) <= kDoublePressDistance;

  // A text field takes over here and handles its own focus through FieldPointer, so focus_on_press
  // is skipped for it.
  if (focus.focus) {
    press_in_field(s, t, focus.target, p, is_double);
    return;
  }
  focus_on_press(s, t, *x, link.has_value(), p);

  PointerPress r = press_record(t, *x, p);
  r.link = link.has_value();
  r.link_index = link.value_or(0);
  r.click_count = count;
  r.is_double = is_double;
  if (t.drag_out_enabled && h.drag_out_source) {
    // Arming only makes the drag possible: the source is asked for data later, once pointer_move
    // sees the threshold passed.
    r.drag_out_armed = true;
    r.drag_out_threshold = h.drag_threshold.value_or(kDefaultDragThreshold);
  } else if (h.on_drag) {
    // A drag handler hears the press at once, without a threshold.
    queue(s, interaction::Drag{xr.key_path, drag_event_of(t, r, *x, p, DragPhase::Start)});
  }
  ps.press_state = press_state::Pressing{std::move(r)};
}

namespace {

// A selection being dragged ends under the pointer.
void selection_drag_to(const InputTables& t, Point p) {
  // Returns before any row search when no selection is being dragged, which keeps ordinary moves
  // cheap.
  if (!ask(t, &InputNeighbours::selection_drag_active, false)) return;
  if (!ask(t, &InputNeighbours::selection_resolves, false)) {
    select(t, selection_command::Clear{});
  } else if (std::optional<selection_command::DragTo> end = selection_drag_end(t, p)) {
    select(t, *end);
  }
}

}  // namespace

void pointer_selection_follow(InputState& s, const InputTables& t) {
  const PointerState& ps = s.pointer;
  // Only over a painted frame: a commit's layout not yet painted places scrolled rows where
  // they would lie unscrolled.
  if (!ps.pointer_position || !pressing(ps) || t.boxes.empty()) return;
  selection_drag_to(t, *ps.pointer_position);
}

void pointer_move(InputState& s, const InputTables& t, Point p, bool changed) {
  PointerState& ps = s.pointer;
  // Compared before the new position is stored. A pointer with no known position counts as moved.
  const bool moved = !ps.pointer_position || !(*ps.pointer_position == p);
  if (moved) {
    ps.pressed_still = false;
    s.hover.delay_hold = false;
    call(t, &InputNeighbours::hover_guard_input);
  }
  ps.pointer_position = p;
  if (inside_window(t, p)) {
    if (PointerPress* r = pressing(ps)) r->left_window = false;
    if (ps.secondary) ps.secondary->left_window = false;
  }

  // Raw motion reaches every element under the pointer that asks for it, bottom first.
  if (t.hits) {
    std::vector<uint32_t> told;
    for (const HitRegion& region : t.hits->regions) {
      if (!hit_rect_lookup(t, region.node_id, region.rect, p)) continue;
      std::optional<uint32_t> e = region_element(t, region.node_id);
      if (!e || !record_handlers(t.elements[*e]).on_pointer_move_local) continue;
      if (is_exit_masked(t, *e) || stops_chain(t, *e)) continue;
      // An element with several hit regions under the point is told only once.
      if (std::find(told.begin(), told.end(), *e) != told.end()) continue;
      told.push_back(*e);
      queue(s, interaction::PointerMoveLocal{t.elements[*e].key_path, element_local_point(t, *e, p), p});
    }
  }
  call(t, &InputNeighbours::hover_pointer_moved, p);

  if (PointerPress* r = pressing(ps)) {
    const float dx = p.x - r->press_point.x;
    const float dy = p.y - r->press_point.y;
    // Squares are compared to avoid a root. With a threshold of 4, a move of 3 by 3 gives 18
    // against 16 and starts the drag, while 4 straight along one axis doesn't.
    if (r->drag_out_armed && dx * dx + dy * dy > r->drag_out_threshold * r->drag_out_threshold) {
      // Disarmed before the source is asked, so a refusal isn't followed by another question on
      // each later move.
      r->drag_out_armed = false;
      // A copy, because drag_out_start sets press_state to Idle and so destroys the record r
      // points to while it still reads the press.
      const PointerPress press = *r;
      if (drag_out_start(s, t, press)) {
        // The platform drag takes over from here.
        pointer_left_window(s, t);
        return;
      }
      r = pressing(ps);
    }
    // Stays set once the pointer has gone far enough, so returning to the press point doesn't make
    // the press count as unmoved.
    r->moved = r->moved || std::fabs(dy) > kMovedDistance || std::fabs(dx) > kMovedDistance;
  }

  selection_drag_to(t, p);

  PointerPress* r = pressing(ps);
  if (std::holds_alternative<field_target::Idle>(ps.held.field_target)) {
    if (!r || !moved) return;
    std::optional<uint32_t> e = element_exists_for_key(t, r->key);
    if (r->outside != PressOutside::NotTracked) {
      // Judged afresh on each move, so a pointer that leaves the element and comes back is inside
      // again.
      const bool over = e && node_regions_contain(t, t.elements[*e].node_id, p);
      r->outside = over ? PressOutside::Inside : PressOutside::Outside;
    }
    if (changed && e && drags_itself(t, t.elements[*e])) {
      queue(s, interaction::Drag{r->key, drag_event_of(t, *r, *e, p, DragPhase::Move)});
    }
    return;
  }
  if (const auto* field = std::get_if<field_target::Field>(&ps.held.field_target); field && moved) {
    // A press that turned into a drag must not count towards a double click, so the next press in
    // the field starts from one.
    if (r && (std::fabs(p.x - r->press_point.x) > kDoublePressDistance ||
              std::fabs(p.y - r->press_point.y) > kDoublePressDistance)) {
      press_counter_forget(ps.held.field_counter);
    }
    std::optional<uint32_t> e = element_exists_for_key(t, field->key);
    if (e && t.elements[*e].edit_state()) {
      const uint8_t count = ps.held.field_presses.empty() ? uint8_t(r ? r->click_count : 1)
                                                          : ps.held.field_presses.back().click_count;
      ps.held.field_presses.push_back({field->key, FieldPressKind::Drag, count});
      const Point local = element_local_point(t, *e, p);
      const Point offset = content_offset(t.elements[*e]);
      queue(s, interaction::FieldPointer{field->key, {local.x - offset.x, local.y - offset.y}});
    } else {
      // Lost rather than Idle: the press still counts as a field's, so moves don't fall into the
      // branch above and the release queues no Press for an element that changed under it.
      ps.held.field_target = field_target::Lost{};
      field_drags_cancel(ps.held);
    }
  }
}

void pointer_release(InputState& s, const InputTables& t, Point p) {
  PointerState& ps = s.pointer;
  // A release never starts a drag out.
  if (PointerPress* r = pressing(ps)) r->drag_out_armed = false;
  // Worked out before pointer_move overwrites the position. A release at the last known point
  // thereby queues no extra Drag Move ahead of the End.
  const bool changed = !ps.pointer_position || !(*ps.pointer_position == p);
  pointer_move(s, t, p, changed);

  bool selection = false;
  // Asked before EndDrag below, after which no drag would be active. A release that finishes
  // selecting text must not also press the element under it.
  if (const PointerPress* r = pressing(ps); r && r->moved && ask(t, &InputNeighbours::selection_drag_active, false)) {
    selection = ask(t, &InputNeighbours::selection_not_empty, false);
  }
  select(t, selection_command::EndDrag{});
  // Read before the target is reset on the next line; the rest of the release needs to know
  // whether a text field held the press.
  const bool field_idle = std::holds_alternative<field_target::Idle>(ps.held.field_target);
  ps.held.field_target = field_target::Idle{};
  press_timer_update(ps.press_timer, press_timer_command::Cancel{});
  const double now = t.now;
  const double interval = t.double_press_interval;

  bool left_window = false;
  if (PointerPress* rp = pressing(ps)) {
    // Moved out first, because assigning press_state below destroys the stored record while its
    // key is still needed.
    PointerPress r = std::move(*rp);
    left_window = r.left_window;
    const bool outside = r.outside != PressOutside::Inside;
    const bool in_time = now - r.press_time <= interval;
    const std::optional<uint32_t> e = element_exists_for_key(t, r.key);
    const ElHandlers* h = e ? &record_handlers(t.elements[*e]) : nullptr;
    // Only a quick, unmoved primary press on an element that listens for double presses is
    // remembered. A press that was itself a double is not, so a third press starts over instead of
    // making a second double.
    if (field_idle && !r.is_double && !outside && !r.moved && in_time && r.button == 0 && h && h->on_double_press) {
      ps.press_state = LastPress{r.key, r.press_time, r.press_point};
    } else {
      ps.press_state = press_state::Idle{};
    }
    call(t, &InputNeighbours::hover_refresh);
    if (r.moved) press_counter_forget(ps.press_counter);
    // The element is looked up by key again, so a press whose element has gone ends quietly. What
    // follows is queued in a fixed order: drag end, link, press, double press.
    if (field_idle && e) {
      if (drags_itself(t, t.elements[*e])) {
        queue(s, interaction::Drag{r.key, drag_event_of(t, r, *e, p, DragPhase::End)});
      }
      if (!outside && r.link) {
        // The release must land on the link where the press began; letting go over another link
        // opens neither.
        std::optional<uint64_t> link = ask(t, &InputNeighbours::link_at_point, std::optional<uint64_t>(), *e, p);
        if (link && *link == r.link_index) queue(s, interaction::Link{r.key, r.link_index, {}});
      }
      if (h->on_press && !selection && !outside) queue(s, interaction::Press{r.key, r.button, r.extra_button});
      // A double press comes in addition to the Press queued just before it, so an element with
      // both handlers hears both on the second release.
      if (!r.moved && !outside && in_time && h->on_double_press && r.button == 0 && r.is_double) {
        queue(s, interaction::DoublePress{r.key});
      }
    }
  }

  if (!pressing(ps) && !ps.secondary) {
    // Catches up with a departure that was only marked while the button was down: with no press
    // left, pointer_left_window now clears the position and hover.
    if (left_window || (ps.pointer_position && !inside_window(t, *ps.pointer_position))) pointer_left_window(s, t);
  }
}

}  // namespace zarn
