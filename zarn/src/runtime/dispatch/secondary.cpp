/*
 * Resolves a secondary press and its release against the last painted tables, and turns a matching
 * pair into one queued interaction or a Copy menu. The press leaves a record in the pointer state
 * (key path, tag, link); the release takes that record out, resolves the target again at its own
 * point, and delivers only when both agree. Both steps share one target search, so the element a
 * press remembers is chosen by the same rules as the one a release looks for. The title bar is
 * told of the press and, in some of its states, of the release, whatever the target was.
 */
#include "zarn/src/runtime/dispatch/secondary.h"

#include <memory>
#include <utility>

#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/input/menu_roles.h"
#include "zarn/src/runtime/input/pointer.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/input/titlebar.h"
#include "zarn/src/runtime/records/trace_log.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/runtime/popup/popup_menu.h"
#include "zarn/src/runtime/selection/copy_join.h"
#include "zarn/src/runtime/selection/selection_view.h"

namespace zarn {
namespace {

// Without a neighbours table or a lookup in it, the point counts as having no link.
std::optional<uint64_t> link_under(const InputTables& t, uint32_t e, Point p) {
  if (!t.neighbours || !t.neighbours->link_at_point) return std::nullopt;
  return t.neighbours->link_at_point(e, p);
}

// The topmost element under the point, from the last paint's hit regions.
std::optional<uint32_t> topmost(const InputTables& t, Point p) {
  if (!t.hits) return std::nullopt;
  const auto& regions = t.hits->regions;
  // Runs from the last region to the first, so a later region wins where two overlap. Testing
  // before the decrement lets the unsigned counter end at 0 without wrapping; an empty list skips
  // the loop.
  for (size_t n = regions.size(); n-- > 0;)
    if (hit_rect_lookup(t, regions[n].node_id, regions[n].rect, p)) return region_element(t, regions[n].node_id);
  return std::nullopt;
}

// Climbs from the topmost element through its parents. A handler, a link under the point or an
// editable field ends the climb at once, while selectable text is only remembered. So text inside
// a row that has a handler yields the row, and the same text without such an ancestor yields the
// text.
std::optional<uint32_t> target_element(const InputTables& t, Point p) {
  std::optional<uint32_t> text;
  for (std::optional<uint32_t> e = topmost(t, p); e && *e < t.elements.size(); e = element_parent(t, *e)) {
    const ElementRecord& r = t.elements[*e];
    // Stops the climb but does not discard the result: text already found further down is still
    // returned, and nothing above this element is considered.
    if (is_exit_masked(t, *e) || r.hidden != 0 || (t.modal && t.modal->outside(*e))) break;
    if (record_handlers(r).on_secondary_press) return e;
    if (record_has_links(r) && link_under(t, *e, p)) return e;
    if (record_editable(r)) return e;
    // Only the innermost selectable text is kept; a later ancestor does not replace it.
    if (!text && !r.edit_state() && record_plain_selectable_text(r)) text = e;
  }
  return text;
}

// Plain text without a handler of its own offers Copy of the selection.
void copy_menu(const InputView& iv, const std::string& key, Point at) {
  // The selection is read when the menu opens, so Copy writes this text even if the selection
  // changes while the menu is up.
  std::optional<JoinedCopy> copy = selection_copy_text(iv.selection_view());
  auto menu = std::make_shared<PopupMenuRequest>();
  menu->items.push_back(popup_action("copy", menu_role_title(menu_role::Copy{}), copy.has_value()));
  menu->anchor = at;
  // Held through a shared pointer so that the callback, whose own captures are const, can still
  // move the string out and clear it.
  auto text = std::make_shared<std::optional<std::string>>();
  if (copy) *text = std::move(copy->text);
  menu->on_result = [text](Cx& cx, const std::optional<std::string>& chosen) {
    if (chosen && *chosen == "copy" && *text) {
      ClipboardWrite w;
      w.content.text = std::move(**text);
      cx.effects.clipboard_write = std::move(w);
    }
    // Cleared after any result, chosen or dismissed, so a repeated call finds no text and writes
    // nothing.
    text->reset();
  };
  iv.effects.popup_menu_requests.push_back(std::move(menu));
  if (iv.input.trace.active()) trace_log_push(iv.input.trace.log, trace_line("selection menu ", key));
}

// The press target at the point is a bare stretch of a title bar: it moves the window, and no
// control of its own takes the press.
bool on_bare_titlebar(const InputTables& t, Point p) {
  const std::optional<uint32_t> e = press_target_at(t, p);
  if (!e) return false;
  const ElementRecord& r = t.elements[*e];
  const ElHandlers& h = record_handlers(r);
  return record_props(r).title_bar && !h.on_press && !h.on_double_press && !h.on_drag && !h.drag_out_source &&
         !focus_target_on_press(t, *e).focus;
}

}  // namespace

std::optional<std::string> secondary_target_at(const InputView& iv, Point p) {
  const InputTables t = iv.tables();
  const std::optional<uint32_t> e = target_element(t, p);
  if (!e) return std::nullopt;
  return t.elements[*e].key_path;
}

void secondary_press(const InputView& iv, Point p) {
  PointerState& ps = iv.input.pointer;
  ps.pointer_position = p;
  hover_guard_input(iv);
  (void)focus_set_state(iv.input.focus, focus_request::HideRing{});
  iv.tooltip_input(std::nullopt);
  const InputTables t = iv.tables();
  const std::optional<uint32_t> e = target_element(t, p);
  // Stored even when nothing was hit. The missing key makes the release deliver nothing, yet its
  // left_window flag can still be read then.
  PendingSecondary pending;
  if (e) {
    pending.key = t.elements[*e].key_path;
    pending.tag = 0;
    if (record_has_links(t.elements[*e]))
      if (std::optional<uint64_t> link = link_under(t, *e, p)) {
        // Tag 1 marks a press on a link and goes with the link's id; tag 0 is a press on the
        // element itself.
        pending.tag = 1;
        pending.link = *link;
      }
  }
  ps.secondary = std::move(pending);
  titlebar_secondary_track(iv.titlebar, titlebar_event::SecondaryPress{on_bare_titlebar(t, p)});
  // With full keyboard access a right-click focuses what it lands in, fields excepted: their
  // menu gives them focus when it opens.
  if (!e || !t.full_keyboard_access) return;
  // The nearest visible focus target or field ends the walk. A field ends it too, though it queues
  // no focus here, so a focusable ancestor of the field does not take focus in its place.
  for (std::optional<uint32_t> f = e; f && *f < t.elements.size(); f = element_parent(t, *f)) {
    const ElementRecord& r = t.elements[*f];
    if (!(element_is_focus_target(t, r) || record_editable(r)) || !element_visible_for_focus(t, *f)) continue;
    if (!r.edit_state()) push_interaction(iv.input.interactions, interaction::FocusElement{r.key_path});
    break;
  }
}

void secondary_release(const InputView& iv, Point p) {
  PointerState& ps = iv.input.pointer;
  ps.pointer_position = p;
  if (iv.titlebar.state == 0 || iv.titlebar.state == 1)
    titlebar_secondary_track(iv.titlebar, titlebar_event::SecondaryRelease{on_bare_titlebar(iv.tables(), p)});
  // Taken out before any return below, so one press serves at most one release; a second release
  // finds no record.
  const std::optional<PendingSecondary> pressed = std::exchange(ps.secondary, std::nullopt);
  // Catches up on a pointer that left the window during the press or is outside it now, unless
  // something is still pressed. The far edges count as outside: in a viewport 800 wide, x = 799.5
  // is inside and x = 800 is not.
  auto leave_check = [&] {
    if (pressing(ps)) return;
    const bool outside = p.x < 0 || p.y < 0 || p.x >= iv.request.viewport_w || p.y >= iv.request.viewport_h;
    if ((pressed && pressed->left_window) || outside) pointer_left_window(iv.input, iv.tables());
  };
  if (!pressed || !pressed->key) {
    if (!pressing(ps)) leave_check();
    return;
  }
  const InputTables t = iv.tables();
  const std::optional<uint32_t> e = target_element(t, p);
  // The tables are read afresh for each event, so press and release are matched by key path and
  // not by element index.
  if (!e || t.elements[*e].key_path != *pressed->key) return leave_check();
  const ElementRecord& r = t.elements[*e];
  const Point local = element_local_point(t, *e, p);
  const std::optional<uint64_t> link = record_has_links(r) ? link_under(t, *e, p) : std::nullopt;
  // A link at either end takes this branch, and only the same link at both ends delivers. Pressing
  // link 7 and releasing on link 9, or on bare text of the same element, queues nothing, not even
  // the element's own secondary press.
  if (link || pressed->tag == 1) {
    if (link && pressed->tag == 1 && *link == pressed->link)
      push_interaction(iv.input.interactions, interaction::LinkSecondary{r.key_path, *link, {}, local, p});
    return leave_check();
  }
  const ElHandlers& h = record_handlers(r);
  // An element's own handler comes before both built-in menus, so a field or text that has one
  // gets the plain interaction below.
  if (!h.on_secondary_press && !r.edit_state() && record_plain_selectable_text(r)) {
    copy_menu(iv, r.key_path, p);
  } else if (!h.on_secondary_press && record_editable(r)) {
    // Moves the point from the element's box to its content: local (30, 12) with insets 8 and 4
    // becomes (22, 8).
    const Point offset{r.insets()[0], r.insets()[1]};
    push_interaction(iv.input.interactions,
                     interaction::FieldMenu{r.key_path, p, Point{local.x - offset.x, local.y - offset.y}});
  } else {
    push_interaction(iv.input.interactions, interaction::SecondaryPress{r.key_path, local, p});
  }
  leave_check();
}

}  // namespace zarn
