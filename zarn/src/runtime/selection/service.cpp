/*
 * Turns pointer commands, commits and key commands into changes of the window's selection. Pointer
 * commands reach it through callbacks bound to the input code and go on as events through
 * selection_send, which also renews the revision and the signatures. After a commit the ends are
 * found again, repaired if possible, and the content between them is compared with the recorded
 * signatures; a selection that no longer holds is cleared. Copying does not touch the clipboard
 * here but leaves the write in the turn's effects.
 */
#include "zarn/src/runtime/selection/service.h"

#include <algorithm>
#include <bit>
#include <type_traits>

#include "zarn-base/src/log.h"
#include "zarn/src/runtime/records/trace_log.h"
#include "zarn/src/runtime/commit/build_types.h"
#include "zarn/src/runtime/elements/element_record.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/virtual/list_state.h"
#include "zarn/src/runtime/selection/anchors.h"
#include "zarn/src/runtime/selection/copy_join.h"
#include "zarn/src/runtime/selection/links.h"
#include "zarn/src/runtime/selection/press.h"
#include "zarn/src/runtime/selection/ranges.h"
#include "zarn/src/runtime/selection/row_signatures.h"
#include "zarn/src/runtime/selection/virtual_rows.h"

namespace zarn {

// Hashes what lies strictly between the ends, so the texts holding the ends are not part of it.
// The result is 0 when both ends are equal or no live scope is found, and callers read 0 as no
// signature.
uint64_t selection_content_signature(const SelectionView& rt, const SelectionLocation& a,
                                     const SelectionLocation& f) {
  const std::optional<std::string> scope_key = location_scope_key(rt, a);
  if (a == f || !scope_key) return 0;
  const std::optional<uint32_t> scope = live_element_for_key(rt, *scope_key);
  if (!scope) return 0;
  DocPosition lo = location_doc_position(rt, a), hi = location_doc_position(rt, f);
  // A selection made backwards has its focus before its anchor; ordering the two gives the same
  // signature for either direction.
  if (hi < lo) std::swap(lo, hi);
  SignatureHash h;
  // Rows of virtual lists come and go with scrolling; what lies outside them must stay.
  for (uint32_t i : selectable_elements_in_scope(rt, *scope)) {
    const DocPosition p = location_doc_position(rt, selection_location::Realised{i});
    if (p.major % 2 == 1 || !(lo < p) || !(p < hi)) continue;
    // The key goes in beside the text, so an element replaced by another with equal text still
    // changes the signature.
    h.str(rt.elements[i].key_path);
    h.str(element_text(rt, i));
  }
  // Rows inserted into or removed from the span change what lies between the ends.
  if (const std::optional<RowSpan> span = selection_row_span(rt, a, f)) {
    const VirtualListState& list = rt.lists.at(span->list_key);
    // A span reaching past the list's present rows adds nothing, which keeps the row_keys lookups
    // in range. For rows 3 to 5 the count 3 goes in first, then the three keys.
    if (span->last < list.row_count()) {
      h.count(span->last - span->first + 1);
      for (uint64_t r = span->first; r <= span->last; ++r) h.str(list.row_keys[r]);
    }
  }
  return std::rotl(h.h, 26);
}

// The path for events: the revision moves only when the event changed something. `rt.selection` is
// a reference, so the locations read below already belong to the new selection.
std::optional<SelectionChange> selection_send(const SelectionView& rt, SelectionEvent event) {
  std::optional<SelectionChange> change = selection_apply_event(rt.selection, std::move(event));
  if (!change) return change;
  ++rt.selection_revision;
  selection_rows_refresh(rt);
  // A change of position alone leaves the elements between the ends as they were, so the
  // signatures stay and a drag inside one text does not hash them again.
  if (change->elements_changed) {
    if (SelectionFields* f = selection_fields(rt.selection)) {
      const SelectionLocation a = selection_anchor_location(rt);
      const SelectionLocation fl = selection_focus_location(rt, a);
      // An end that cannot be found yet leaves 0, and selection_after_commit then takes the first
      // signature once both ends resolve.
      f->content_signature =
          location_nowhere(a) || location_nowhere(fl) ? 0 : selection_content_signature(rt, a, fl);
    }
    selection_row_signatures_record(rt);
  }
  return change;
}

namespace {

std::optional<uint32_t> anchor_element(const SelectionView& rt) {
  return location_element(selection_anchor_location(rt));
}

// Both elements lie in one selection scope.
bool same_scope(const SelectionView& rt, uint32_t a, uint32_t b) {
  // Two elements without any scope do not count as sharing one, so a selection begun in unscoped
  // text stays in that text.
  const std::optional<uint32_t> sa = element_scope(rt, a), sb = element_scope(rt, b);
  return sa && sb && *sa == *sb;
}

void pointer_start(const SelectionView& rt, const selection_command::Start& c) {
  if (c.element >= rt.elements.size()) return;
  const uint8_t g = uint8_t(c.granularity);
  // The granularity widens the pressed offset to a range, whose two ends become the ends of the
  // new selection.
  const auto [a, b] = selection_press_target(rt, c.element, c.offset, g);
  selection_send(
      rt, selection_event::Start{c.key_path, std::string(element_text(rt, c.element)), a, b, g});
}

void pointer_extend(const SelectionView& rt, const selection_command::Extend& c) {
  if (c.element >= rt.elements.size()) return;
  const ElementRecord& r = rt.elements[c.element];
  selection_send(
      rt, selection_event::Extend{
              SelectionAnchor{r.key_path, std::string(element_text(rt, c.element)), std::nullopt},
              c.offset});
  // Within the anchor's own element the focus is no end of its own: a text without a scope
  // would otherwise lose its selection.
  if (SelectionFields* f = selection_fields(rt.selection);
      f && f->focus && f->focus->key == f->anchor.key)
    f->focus.reset();
}

void pointer_drag(const SelectionView& rt, const selection_command::DragTo& c) {
  const auto* sel = std::get_if<cross_selection::Selecting>(&rt.selection);
  if (!sel || c.element >= rt.elements.size()) return;
  const SelectionFields& f = sel->fields;
  const SelectionLocation al = selection_anchor_location(rt);
  const std::optional<uint32_t> anchor = location_element(al);
  // With the anchor's element not in the table there is nothing to compare against, so the drag
  // leaves the selection alone.
  if (!anchor) return;
  const bool own = c.element == *anchor;
  // Outside the anchor's scope there is nothing to extend to: the selection stays.
  if (!own && !same_scope(rt, c.element, *anchor)) return;
  const auto [ts, te] = selection_press_target(rt, c.element, c.offset, sel->granularity);
  // Inside one element the offsets decide the direction; across elements the document order does.
  const bool before = own ? ts < f.origin_start
                          : location_doc_position(rt, selection_location::Realised{c.element}) <
                                location_doc_position(rt, al);
  selection_event::Drag d;
  // The range first pressed stays covered in both directions. With an origin of 10 to 15, dragging
  // back to a word at 3 to 7 gives a = 15 and b = 3, and dragging on to one at 20 to 24 gives a =
  // 10 and b = 24.
  d.a = before ? f.origin_end : f.origin_start;
  d.b = before ? ts : te;
  if (!own) {
    d.focus_key = rt.elements[c.element].key_path;
    d.focus_text = std::string(element_text(rt, c.element));
  }
  selection_send(rt, std::move(d));
}

void pointer_command(const SelectionView& rt, const SelectionCommand& c) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, selection_command::Start>) {
          pointer_start(rt, v);
        } else if constexpr (std::is_same_v<T, selection_command::Extend>) {
          pointer_extend(rt, v);
        } else if constexpr (std::is_same_v<T, selection_command::DragTo>) {
          pointer_drag(rt, v);
        } else if constexpr (std::is_same_v<T, selection_command::EndDrag>) {
          selection_send(rt, selection_event::End{});
        } else {
          if (!std::holds_alternative<cross_selection::None>(rt.selection))
            selection_send(rt, selection_event::Clear{});
        }
      },
      c);
}

}  // namespace

// Each callback keeps its own copy of `view` and calls it anew every time, so it reads the runtime
// as it is at that moment. Whatever `view` refers to must outlive the callbacks. Those given an
// element index check it against the current table first.
void selection_bind_pointer(InputNeighbours& n, const std::function<SelectionView()>& view) {
  n.selection_command = [view](const SelectionCommand& c) { pointer_command(view(), c); };
  n.selectable_offset_at = [view](uint32_t e, Point p) -> std::optional<uint64_t> {
    const SelectionView rt = view();
    if (e >= rt.elements.size()) return std::nullopt;
    return element_text_offset_at_point(rt, e, p);
  };
  n.selection_extendable = [view](uint32_t e) {
    const SelectionView rt = view();
    if (e >= rt.elements.size()) return false;
    const SelectionLocation a = selection_anchor_location(rt);
    if (location_nowhere(a)) return false;
    if (location_element(a) == std::optional<uint32_t>(e)) return true;
    // The anchor may lie in a row that is scrolled out: its scope is compared by key.
    const std::optional<std::string> scope = location_scope_key(rt, a);
    const std::optional<uint32_t> own = element_scope(rt, e);
    return scope && own && rt.elements[*own].key_path == *scope;
  };
  n.selection_drag_active = [view] {
    return std::holds_alternative<cross_selection::Selecting>(view().selection);
  };
  n.selection_resolves = [view] { return !location_nowhere(selection_anchor_location(view())); };
  n.selection_not_empty = [view] { return selection_has_content(view()); };
  n.selection_single_element = [view]() -> std::optional<uint32_t> {
    const SelectionView rt = view();
    const std::optional<uint32_t> a = anchor_element(rt);
    // Only an anchor outside every scope is reported, since a selection within a scope may grow
    // over other elements.
    if (a && !element_scope(rt, *a)) return a;
    return std::nullopt;
  };
  n.selection_anchor_element = [view] { return anchor_element(view()); };
  n.selection_end_element = [view]() -> std::optional<uint32_t> {
    const SelectionView rt = view();
    const SelectionFields* f = selection_fields(rt.selection);
    if (!f) return std::nullopt;
    const SelectionLocation a = selection_anchor_location(rt);
    if (location_nowhere(a)) return std::nullopt;
    return location_element(f->focus ? selection_focus_location(rt, a) : a);
  };
  n.selection_end_by_text = [view]() -> std::optional<uint32_t> {
    const SelectionView rt = view();
    const SelectionFields* f = selection_fields(rt.selection);
    if (!f) return std::nullopt;
    const SelectionAnchor& end = f->focus ? *f->focus : f->anchor;
    // The snapshot must hold over what the selection covers of that element.
    const uint64_t covered = f->focus ? f->focus_offset : std::max({f->anchor_offset, f->focus_offset, f->origin_end});
    uint32_t next = 0;
    return anchor_candidate_next(rt, next, uint32_t(rt.elements.size()), end.key, end.text, covered);
  };
  n.link_at_point = [view](uint32_t e, Point p) -> std::optional<uint64_t> {
    const SelectionView rt = view();
    if (e >= rt.elements.size()) return std::nullopt;
    return link_at_point(rt, e, p);
  };
}

// Run after the element table was replaced. The order matters: lost ends are repaired first, then
// both are located again, then the content is compared, and the stored keys and texts are brought
// up to date last. True means that the selection was changed or cleared.
bool selection_after_commit(const SelectionView& rt) {
  SelectionFields* f = selection_fields(rt.selection);
  if (!f) {
    selection_rows_refresh(rt);
    return false;
  }
  bool changed = false;
  const uint32_t n = uint32_t(rt.elements.size());
  // A lost end is taken over only by the one element that can.
  auto repair = [&](SelectionAnchor& end, uint64_t covered) {
    uint32_t next = 0;
    const std::optional<uint32_t> c =
        anchor_candidate_next(rt, next, n, end.key, end.text, covered);
    // The second call goes on from where the first stopped. If it finds another candidate the
    // match is ambiguous and the end stays lost.
    if (!c || anchor_candidate_next(rt, next, n, end.key, end.text, covered)) return;
    end.key = rt.elements[*c].key_path;
    changed = true;
  };
  // The anchor comes before the focus because the focus is located relative to it. Ends that lie
  // in a list row are left out of the repair.
  if (location_nowhere(selection_anchor_location(rt)) && !f->anchor.row)
    repair(f->anchor, std::max({f->anchor_offset, f->focus_offset, f->origin_end}));
  SelectionLocation a = selection_anchor_location(rt);
  if (!location_nowhere(a) && f->focus && !f->focus->row &&
      location_nowhere(selection_focus_location(rt, a)))
    repair(*f->focus, f->focus_offset);
  a = selection_anchor_location(rt);
  const SelectionLocation fl = selection_focus_location(rt, a);
  // An end that is still lost here cannot be recovered, so the whole selection goes.
  if (location_nowhere(a) || location_nowhere(fl)) {
    selection_send(rt, selection_event::Clear{});
    return true;
  }
  const uint64_t signature = selection_content_signature(rt, a, fl);
  // 0 is a signature not taken yet (an end was still to be built): this one is the first.
  if (changed || f->content_signature == 0) f->content_signature = signature;
  // Only a selection with a focus element is tested, as one within a single text has no elements
  // between its ends. After a repair the signature was just replaced, so then only the row
  // signatures can fail.
  if (f->focus && (signature != f->content_signature || !selection_row_signatures_hold(rt))) {
    selection_send(rt, selection_event::Clear{});
    return true;
  }
  // The snapshots follow text that changed outside the covered part.
  auto refresh = [&](SelectionAnchor& end, const SelectionLocation& l) {
    std::string key = location_key(rt, l);
    const std::string_view text = location_text(rt, l);
    if (end.key != key) end.key = std::move(key), changed = true;
    if (end.text != text) end.text = std::string(text), changed = true;
  };
  refresh(f->anchor, a);
  if (f->focus && !(fl == a)) refresh(*f->focus, fl);
  // Covers repairs and refreshed snapshots, which bypass selection_send; the clearing paths above
  // have the revision moved there.
  if (changed) ++rt.selection_revision;
  selection_rows_refresh(rt);
  return changed;
}

std::vector<SelectedRange> selection_paint_ranges(const SelectionView& rt) {
  return selection_element_ranges(rt);
}

// Called twice for a key, before and after the handlers. Only the character is looked at, so the
// caller has to have checked the modifier. False means that the key was not used here.
bool selection_key_command(const SelectionView& rt, char32_t character, TurnEffects& effects,
                           bool after_handlers) {
  if (const std::string* k = focused_key(rt.focus)) {
    const std::optional<uint32_t> e = live_element_for_key(rt, *k);
    if (e && rt.elements[*e].edit_state()) return false;  // a field copies its own selection
  }
  if (character == U'a' || character == U'A') {
    const bool selected = !std::holds_alternative<cross_selection::None>(rt.selection);
    // With a selection present, select-all acts before the handlers; without one it waits until
    // they have had the key. Of the four combinations, the two where `selected` equals
    // `after_handlers` do nothing.
    return selected != after_handlers && select_all(rt);
  }
  if (after_handlers) return false;
  if (character != U'c' && character != U'C') return false;
  std::optional<JoinedCopy> copy = selection_copy_text(rt);
  // With nothing to copy the key is passed on and the clipboard keeps what it holds.
  if (!copy) return false;
  if (rt.trace.active()) trace_log_push(rt.trace.log, "copy ");
  if (copy->truncated) {
    log("the selection is larger than one copy takes; only its first part went to the clipboard");
    effects.announcement = Announcement{"Only the first part of the selection was copied", 0};
  }
  ClipboardWrite w;
  w.content.text = std::move(copy->text);
  effects.clipboard_write = std::move(w);
  return true;
}

}  // namespace zarn
