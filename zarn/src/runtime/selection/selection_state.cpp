/*
 * Applies one event to the selection variant and reports what the change touched. The event
 * arrives by value, so the handlers may move strings out of it. Retarget, Move and Settle depend
 * on the form the selection already has, while Start, Set and Clear replace it whatever it was.
 */
#include "zarn/src/runtime/selection/selection_state.h"

#include <utility>

namespace zarn {
namespace {

SelectionPayload* payload_of(Selection& s) {
  if (auto* a = std::get_if<selection_form::Active>(&s)) return &a->payload;
  if (auto* d = std::get_if<selection_form::Settled>(&s)) return &d->payload;
  return nullptr;
}

struct Apply {
  Selection& s;

  std::optional<SelectionChange> operator()(selection_event::Start& e) {
    SelectionPayload p;
    p.anchor = std::move(e.anchor);
    p.position = e.position;
    p.start_position = e.position;
    p.mode = e.mode;
    s = selection_form::Active{std::move(p)};
    return SelectionChange{1};
  }

  // Also turns a settled selection active again. With position {4, 9} and a new word 12, position
  // becomes {4, 12} and start_position {4, 4}; counter and far_end carry over.
  std::optional<SelectionChange> operator()(selection_event::Retarget& e) {
    SelectionPayload* old = payload_of(s);
    if (!old) return std::nullopt;
    SelectionPayload p;
    p.anchor = std::move(old->anchor);
    p.far_end = std::move(old->far_end);
    p.counter = old->counter;
    p.target = std::move(e.target);
    p.position = {old->position[0], e.position};
    p.start_position = {old->position[0], old->position[0]};
    p.mode = 0;
    // `old` points into `s`, so everything needed from it has to be in `p` before this assignment.
    s = selection_form::Active{std::move(p)};
    return SelectionChange{1};
  }

  std::optional<SelectionChange> operator()(selection_event::Move& e) {
    auto* active = std::get_if<selection_form::Active>(&s);
    if (!active) return std::nullopt;
    SelectionPayload& p = active->payload;
    const std::optional<std::string>& old_key =
        p.target ? std::optional<std::string>(p.target->key) : std::optional<std::string>();
    if (!e.key) {
      if (!old_key && p.position == e.position) return std::nullopt;
      const bool had_target = p.target.has_value();
      p.position = e.position;
      p.target.reset();
      return SelectionChange{uint8_t(had_target ? 1 : 0)};
    }
    // While the key stays the same the event's text is ignored, and the target keeps the text it
    // was first given.
    if (old_key && *old_key == *e.key) {
      if (p.position == e.position) return std::nullopt;
      p.position = e.position;
      return SelectionChange{0};
    }
    p.position = e.position;
    p.target = SelectionTarget{*e.key, e.text.value_or(std::string()), std::nullopt};
    return SelectionChange{1};
  }

  std::optional<SelectionChange> operator()(selection_event::Settle&) {
    // The form changes but no change is reported, so a caller that acts on the result alone does
    // not notice the settling.
    if (auto* a = std::get_if<selection_form::Active>(&s)) s = selection_form::Settled{std::move(a->payload)};
    return std::nullopt;
  }

  std::optional<SelectionChange> operator()(selection_event::Set& e) {
    s = selection_form::Settled{std::move(e.payload)};
    return SelectionChange{1};
  }

  std::optional<SelectionChange> operator()(selection_event::Clear&) {
    s = selection_form::None{};
    // Reported as a change even when there was no selection to clear.
    return SelectionChange{0};
  }
};

}  // namespace

std::optional<SelectionChange> selection_event_apply(Selection& selection, SelectionEvent event) {
  return std::visit(Apply{selection}, event);
}

}  // namespace zarn
