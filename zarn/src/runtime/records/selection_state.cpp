/*
 * Runs the state machine of the text selection: an event goes through Apply, which replaces or
 * edits the variant in place and returns what changed, or nullopt when there is nothing to report.
 * Start and Extend lead to Selecting, the one state in which Drag has an effect; End and Set lead
 * to Settled, and Clear to None.
 */
#include "zarn/src/runtime/records/selection_state.h"

#include <utility>

namespace zarn {

const SelectionFields* selection_fields(const CrossSelection& s) {
  if (const auto* a = std::get_if<cross_selection::Selecting>(&s)) return &a->fields;
  if (const auto* d = std::get_if<cross_selection::Settled>(&s)) return &d->fields;
  return nullptr;
}

SelectionFields* selection_fields(CrossSelection& s) {
  if (auto* a = std::get_if<cross_selection::Selecting>(&s)) return &a->fields;
  if (auto* d = std::get_if<cross_selection::Settled>(&s)) return &d->fields;
  return nullptr;
}

namespace {

struct Apply {
  CrossSelection& s;

  std::optional<SelectionChange> operator()(selection_event::Start& e) {
    SelectionFields f;
    f.anchor = SelectionAnchor{std::move(e.key), std::move(e.text), std::nullopt};
    // A word press over bytes 4 to 9 sets the anchor to 4, the focus to 9 and the origin to 4..9.
    // Later drags move the two offsets but leave the origin alone.
    f.anchor_offset = f.origin_start = e.a;
    f.focus_offset = f.origin_end = e.b;
    s = cross_selection::Selecting{std::move(f), e.granularity};
    return SelectionChange{true};
  }

  std::optional<SelectionChange> operator()(selection_event::Extend& e) {
    SelectionFields* old = selection_fields(s);
    if (!old) return std::nullopt;
    // Built apart from `s`, because `old` points into it and the assignment below destroys what it
    // points to.
    SelectionFields f;
    f.anchor = std::move(old->anchor);
    f.anchor_offset = old->anchor_offset;
    f.focus = std::move(e.focus);
    f.focus_offset = e.focus_offset;
    // The range of the first press is given up: with the anchor at 12 the origin becomes 12..12,
    // in line with the caret granularity set below.
    f.origin_start = f.origin_end = f.anchor_offset;
    f.content_signature = old->content_signature;
    s = cross_selection::Selecting{std::move(f), kGranularityCaret};
    return SelectionChange{true};
  }

  std::optional<SelectionChange> operator()(selection_event::Drag& e) {
    auto* sel = std::get_if<cross_selection::Selecting>(&s);
    if (!sel) return std::nullopt;
    SelectionFields& f = sel->fields;
    const bool same_offsets = f.anchor_offset == e.a && f.focus_offset == e.b;
    bool elements = false;
    if (!e.focus_key) {
      // Returning to the anchor's element counts as a change even with equal offsets, since the
      // other element leaves the selection.
      elements = f.focus.has_value();
      if (same_offsets && !elements) return std::nullopt;
      f.focus.reset();
    } else if (f.focus && f.focus->key == *e.focus_key) {
      // Still in the same focus element: only offsets can change, and the stored text snapshot is
      // kept.
      if (same_offsets) return std::nullopt;
    } else {
      f.focus = SelectionAnchor{std::move(*e.focus_key), std::move(e.focus_text), std::nullopt};
      elements = true;
    }
    f.anchor_offset = e.a;
    f.focus_offset = e.b;
    return SelectionChange{elements};
  }

  std::optional<SelectionChange> operator()(selection_event::End&) {
    // The fields are moved into a temporary before `s` is assigned, so `a` is not read after its
    // state is gone. The selected range stays as it was, hence no change is reported.
    if (auto* a = std::get_if<cross_selection::Selecting>(&s))
      s = cross_selection::Settled{std::move(a->fields)};
    return std::nullopt;
  }

  std::optional<SelectionChange> operator()(selection_event::Set& e) {
    s = cross_selection::Settled{std::move(e.fields)};
    return SelectionChange{true};
  }

  std::optional<SelectionChange> operator()(selection_event::Clear&) {
    s = cross_selection::None{};
    return SelectionChange{false};
  }
};

}  // namespace

std::optional<SelectionChange> selection_apply_event(CrossSelection& selection,
                                                     SelectionEvent event) {
  // `event` is this function's own copy and is visited as an lvalue, which lets the handlers take
  // it by reference and move its strings out.
  return std::visit(Apply{selection}, event);
}

}  // namespace zarn
