#include "zarn/src/runtime/dispatch/move_focus.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/dispatch/field_edit.h"
#include "zarn/src/runtime/element_motion/commit_types.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/records/handler_requests.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover_looks.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/record_parts.h"
#include "zarn/src/runtime/input/tab_order.h"
#include "zarn/src/runtime/records/turn_effects.h"
#include "zarn/src/runtime/selection/selection_view.h"
#include "zarn/src/runtime/selection/service.h"
#include "zarn/src/runtime/selection/virtual_rows.h"

namespace zarn {

namespace {

// The element whose text holds the selection, when there is one.
const std::string* selection_element(const CrossSelection& s) {
  const SelectionFields* f = selection_fields(s);
  return f ? &f->anchor.key : nullptr;
}

bool has_edit_state(const InputView& iv, const std::string& key) {
  for (const ElementRecord& r : iv.build.elements)
    if (r.key_path == key) return bool(r.edit_state());
  return iv.build.subtree_scan.contains(key);
}

// The element losing focus; in a commit, found through where the build took its path.
std::optional<CommittedElement> losing_element(const InputView& iv, const InputTables& t, const std::string& key) {
  if (iv.committed_element) return iv.committed_element(key);
  const std::optional<uint32_t> e = element_index_for_key(t, key);
  if (!e) return std::nullopt;
  return CommittedElement{*e, &t.elements[*e]};
}

bool raw_key_reset(const InputView& iv, const std::string& key, bool& ran) {
  InputTables t = iv.tables();
  const std::optional<CommittedElement> e = losing_element(iv, t, key);
  if (!e) return false;
  const Rc<RawKeyFn>& h = record_focus(*e->parts).raw_key;
  if (!h) return false;
  ran = true;
  Cx cx = handler_requests_new(t.handler_seed);
  const bool took = (*h)(cx, Interaction{interaction::KeyboardInput{std::nullopt, key_input::Reset{}}});
  turn_effects_merge(iv.effects, std::move(cx.effects));
  return took;
}

// A field losing focus in the middle of a composition commits it through a handler context of
// its own, as the window's own finish of a composition does; the input method starts afresh.
bool composition_commit(const InputView& iv, const std::string& key, bool& ran) {
  InputTables t = iv.tables();
  const std::optional<CommittedElement> found = losing_element(iv, t, key);
  // Only a record still standing in the committed table can be finished there.
  if (!found || found->parts != &t.elements[found->index]) return false;
  const uint32_t e = found->index;
  if (!t.elements[e].edit_state() || !t.elements[e].edit_state()->composition) return false;
  ran = true;
  Cx cx = handler_requests_new(t.handler_seed);
  const bool committed = field_edit_finish_composition(t, e, cx);
  if (committed) iv.ime_reset = true;
  turn_effects_merge(iv.effects, std::move(cx.effects));
  return committed;
}

}  // namespace

void press_state_focus_moved(HeldPointerState& held, const std::optional<std::string>& target) {
  if (held.field_counter.key && (!target || *held.field_counter.key != *target)) held.field_counter.key.reset();
  if (const auto* f = std::get_if<field_target::Field>(&held.field_target); f && (!target || f->key != *target)) {
    held.field_target = field_target::Lost{};
    field_drags_cancel(held);
  }
}

bool move_focus(const InputView& iv, std::optional<std::string> target, bool visible, bool* reached) {
  bool ran = false;
  FocusState& focus = iv.input.focus;
  press_state_focus_moved(iv.input.pointer.held, target);
  const std::string* before = focused_key(focus);
  const bool same = (!before && !target) || (before && target && *before == *target);
  bool changed = false;
  if (!same && target) {
    const std::string* held = selection_element(iv.selection);
    if (held && *held != *target && iv.selection_view) {
      ran = true;
      const SelectionView sv = iv.selection_view();
      if (visible || has_edit_state(iv, *target))
        changed = selection_send(sv, selection_event::Clear{}).has_value() || changed;
      // The rows built for the selection outside their list's window follow what is left of it.
      selection_rows_refresh(sv);
    }
  }
  if (!same && before) changed = composition_commit(iv, *before, ran) || changed;
  // The element losing focus hears that its keys count as released, while it still has focus.
  if (!same && before) changed = raw_key_reset(iv, *before, ran) || changed;
  if (field_edit_activate(iv, target)) ran = changed = true;
  if (focus_set_state(focus, focus_request::Set{target, visible}) == FocusChange::Changed) {
    iv.caret_painted = 0;
    iv.ime_reset = true;
    iv.link_focus.reset();
  }
  if (const std::string* now = focused_key(focus)) {
    for (uint32_t i = 0; i < iv.build.elements.size(); ++i) {
      if (iv.build.elements[i].key_path != *now) continue;
      if (std::optional<uint32_t> l = landmark_of(iv.build.elements, i))
        landmark_memory_record(focus, iv.build.elements[*l].key_path, *now);
      break;
    }
  }
  if (iv.focus_moved) iv.focus_moved();
  // A hover look that follows the focus ring moves with the focus, not a frame later.
  const SummaryFlags* summary = iv.committed_summary ? iv.committed_summary() : nullptr;
  const bool follows = (!summary || summary->has_focus_ring_hover) &&
                       std::any_of(iv.build.elements.begin(), iv.build.elements.end(), [](const ElementRecord& r) {
                         const Decoration* d = r.visual.decoration.get();
                         return d && d->hover_follows_focus_ring;
                       });
  if (follows) {
    ran = true;
    changed = hover_update(iv, 2) || changed;
  }
  if (reached) *reached = ran;
  return changed;
}

}  // namespace zarn
