/*
 * Wraps the dispatch of an interaction with a label and a timing for telemetry. The variant's
 * index picks a handler kind and a target, the target gives a key path, and the key index turns
 * that into an element whose ancestors supply the route. The names are interned in the tracker's
 * shared table. Labelling has to come before dispatch, which consumes the interaction and may
 * change the focus the label is read from.
 */
#include "zarn/src/runtime/interaction/traced.h"

#include <utility>
#include <vector>

#include "zarn/src/runtime/key_index/key_index.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/commit/commit_state.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/interaction/interaction_view.h"
#include "zarn/src/telemetry/hooks.h"
#include "zarn/src/telemetry/telemetry.h"

namespace zarn {

// The case numbers are the positions of the alternatives in the Interaction variant, as its
// index() reports them, so reordering or inserting alternatives there means renumbering here.
// Positions not listed, such as 2 or 27, go unlabelled.
std::optional<HandlerKindEntry> handler_kind_of(size_t variant) {
  using K = TracedKind;
  using T = KindTarget;
  switch (variant) {
    case 1:
    case 26: return HandlerKindEntry{K::KeyPress, T::Focused};
    case 4: return HandlerKindEntry{K::Dismiss, T::Own};
    case 5: return HandlerKindEntry{K::PointerMove, T::Own};
    case 6: return HandlerKindEntry{K::Hover, T::Own};
    case 7: return HandlerKindEntry{K::HoverChange, T::Own};
    case 16: return HandlerKindEntry{K::Press, T::Own};
    case 17: return HandlerKindEntry{K::DoublePress, T::Own};
    case 18: return HandlerKindEntry{K::Link, T::Own};
    case 19: return HandlerKindEntry{K::SecondaryLink, T::Own};
    case 20: return HandlerKindEntry{K::SecondaryPress, T::Own};
    case 21:
    case 22: return HandlerKindEntry{K::Drag, T::Own};
    case 23: return HandlerKindEntry{K::DragStart, T::Own};
    case 24: return HandlerKindEntry{K::DragEnd, T::Own};
    case 25: return HandlerKindEntry{K::FileDrop, T::None};
    case 28: return HandlerKindEntry{K::Wheel, T::FirstCandidate};
    case 29: return HandlerKindEntry{K::Gesture, T::FirstCandidate};
    case 30:
    case 31: return HandlerKindEntry{K::TextEdit, T::Focused};
    case 32: return HandlerKindEntry{K::Paste, T::Focused};
    default: return std::nullopt;
  }
}

namespace {

// Returns a copy of the key path, so the result does not depend on the interaction or the focus
// state staying as they are. No focused element, no key or an empty candidate list all give
// nothing.
std::optional<std::string> target_key(const InteractionView& rt, const Interaction& i, KindTarget target) {
  switch (target) {
    case KindTarget::None: return std::nullopt;
    case KindTarget::Focused:
      if (const auto* f = std::get_if<Focused>(&rt.input.focus.current)) return f->key_path;
      return std::nullopt;
    case KindTarget::Own:
      if (const std::string* k = interaction_key(i)) return *k;
      return std::nullopt;
    case KindTarget::FirstCandidate: {
      const std::vector<std::string>* c = nullptr;
      if (const auto* w = i.get_if<interaction::Wheel>()) c = &w->candidates;
      if (const auto* g = i.get_if<interaction::Gesture>()) c = &g->candidates;
      if (c && !c->empty()) return c->front();
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The key path of the nearest element around the target (itself first) that has a layout node
// and covers at least half the viewport.
std::optional<std::string_view> route_element(const InteractionView& rt, uint32_t target) {
  // One entry per element, in the same order, so the target and the parent indices apply to this
  // list unchanged. An element without a layout node gets no key but keeps its parent link, which
  // leaves the chain unbroken.
  std::vector<RouteElement> route(rt.build.elements.size());
  for (size_t e = 0; e < route.size(); ++e) {
    const ElementRecord& r = rt.build.elements[e];
    if (r.layout_node != kNoLayoutNode) route[e].key = r.key_path;
    if (r.parent) route[e].parent = uint32_t(*r.parent);
    // The rectangle holds two corners, not a size: {10, 20, 110, 70} gives a width of 100 and a
    // height of 50.
    route[e].width = r.abs_rect[2] - r.abs_rect[0];
    route[e].height = r.abs_rect[3] - r.abs_rect[1];
  }
  std::optional<uint32_t> at = route_covering_element(route, target, rt.request.viewport_w, rt.request.viewport_h);
  if (!at) return std::nullopt;
  // The view points into the element's record, so it has to be used before the element list
  // changes; here it is interned before any handler runs.
  return std::string_view(rt.build.elements[*at].key_path);
}

}  // namespace

std::optional<InteractionNames> interaction_label(const InteractionView& rt, const Interaction& i) {
  std::optional<HandlerKindEntry> entry = handler_kind_of(i.index());
  if (!entry) return std::nullopt;
  const std::optional<std::string> key = target_key(rt, i, entry->target);
  // g++ 12 warns about an optional index read here; a sentinel says the same.
  const uint32_t found = key ? key_index_find(rt.build, *key).value_or(kNoElement) : kNoElement;
  // The test against kNoElement must come before the lookup, because it guards the index.
  const bool edits = entry->kind == TracedKind::KeyPress && found != kNoElement && rt.build.elements[found].edit_state();
  const ActionRank action = interaction_action(entry->kind, edits);

  NameInterner& names = rt.telemetry.names;
  // With no key, as for a file drop or a key press while nothing is focused, the control is called
  // "window".
  const InternedName control =
      key ? interaction_control_intern(names, *key) : interaction_name_intern(names, "window");

  const std::optional<std::string_view> covering = found != kNoElement ? route_element(rt, found) : std::nullopt;
  std::optional<std::string_view> modal;
  // The scope root is an index kept in the input state, so it is checked against the current
  // element list before use.
  if (rt.input.modal.active() && rt.input.modal.scope_root < rt.build.elements.size())
    modal = rt.build.elements[rt.input.modal.scope_root].key_path;
  const InternedName route = interaction_route_intern(names, covering, modal);
  return InteractionNames{route.text, route.hash, control.text, control.hash, action.action, action.rank};
}

bool interaction_dispatch_traced(const InteractionView& rt, Interaction i, TurnEffects& effects) {
  std::optional<InteractionNames> label;
  if (telemetry_on()) label = interaction_label(rt, i);
  // The names are made before the clock starts, so interning is not charged to the handler.
  const Instant start = label ? monotonic_now() : Instant{};
  const bool handled = rt.dispatch(std::move(i), effects);
  // Only handled interactions are recorded; a label made for one that no handler took is
  // discarded.
  if (label && handled) {
    const Instant end = monotonic_now();
    // An end before the start counts as zero, so a negative duration is never recorded.
    const Nanos took = end < start ? Nanos(0) : std::chrono::duration_cast<Nanos>(end - start);
    interaction_handled(rt.telemetry, current_input_stamp(), std::move(*label), start, took);
  }
  return handled;
}

}  // namespace zarn
