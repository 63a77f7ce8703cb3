/*
 * Turns key events into focus moves, queued actions or keys for a story. playground_keys only
 * decides, from the state, the key and the region, and carry_out applies its outcome.
 * playground_key_handle sets the order: a focused slot's live story is asked first, then the
 * playground's own keys, then the story's stage. Choices are pushed onto s.actions with
 * rebuild_needed set, so s.selected still holds the old entry until the queue is processed. The
 * filter field, Escape and the open shortcut have handlers of their own, which return true when
 * they used the key.
 */
#include "zarn/src/runtime/playground_state/keys.h"

#include <algorithm>

#include "zarn-base/src/unicode_text.h"
#include "zarn/src/edit/buffer.h"
#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/records/focus_state.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/playground_state/focus_sync.h"
#include "zarn/src/runtime/playground_state/route_key.h"
#include "zarn/src/runtime/playground_state/rows.h"
#include "zarn/src/runtime/playground_state/story.h"
#include "zarn/src/runtime/playground_state/triggers.h"

namespace zarn {
namespace {

namespace ko = key_outcome;
namespace pa = playground_action;

template <class K>
bool is(const KeyEvent& e) {
  return std::holds_alternative<K>(e.key);
}

// Gives a character only when the text is exactly one code point, so longer input never fires a
// trigger. A to Z are folded to lower case: 'R' finds the trigger 'r'.
std::optional<char32_t> typed(const KeyEvent& e) {
  const auto* t = std::get_if<key::Text>(&e.key);
  if (!t || e.modifiers.control) return std::nullopt;
  const std::string_view text = t->text.view();
  size_t i = 0;
  if (text.empty()) return std::nullopt;
  char32_t c = utf8_next(text, i);
  if (i != text.size()) return std::nullopt;
  if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  return c;
}

// The group is the name up to its last slash: "forms/input/Basic" belongs to "forms/input". A name
// without a slash falls under one of two fixed groups, depending on whether its index is a
// scene's.
std::string entry_group(const PlaygroundState& s, uint32_t entry) {
  const std::string& name = playground_entry_name(s, entry);
  const size_t last = name.rfind('/');
  if (last == std::string::npos) return entry < s.scenes.size() ? "Scenes" : "Pages";
  return name.substr(0, last);
}

PlaygroundKeyOutcome go_to(const ListRow& r) {
  if (const auto* g = std::get_if<GroupRow>(&r)) return ko::Act{pa::SelectGroup{std::string(g->path)}};
  return ko::Act{pa::SelectEntry{std::get<EntryRow>(r).entry}};
}

PlaygroundKeyOutcome side_keys(const PlaygroundState& s, const KeyEvent& e, std::optional<char32_t> c) {
  if (is<key::Left>(e) || is<key::Escape>(e) || is<key::Tab>(e)) return ko::LeaveSide{};
  if (is<key::Up>(e) && !e.modifiers.control) return ko::StepSide{-1};
  if (is<key::Down>(e) && !e.modifiers.control) return ko::StepSide{1};
  if (!c) return ko::Pass{};
  // Variant digits win over triggers on the same key. With 3 variants, '2' gives SetVariant{1},
  // while '4' falls through to the triggers.
  if (*c >= U'1' && *c <= U'9' && s.selected < playground_entry_count(s)) {
    const uint64_t d = *c - U'0';
    if (d <= entry_variant_names(s, s.selected).size()) return ko::Act{pa::SetVariant{d - 1}};
  }
  // Space is passed on before the triggers are asked, so a trigger on space cannot fire from the
  // side column.
  if (*c == U' ') return ko::Pass{};
  if (auto a = trigger_action_for_key(s, *c)) return ko::Act{std::move(*a)};
  return ko::Pass{};
}

PlaygroundKeyOutcome list_keys(const PlaygroundState& s, const KeyEvent& e, std::optional<char32_t> c) {
  const bool control = e.modifiers.control;
  if (c) {
    // The entry's triggers come first: one on '/', 'j' or 'k' hides the list's own use of that
    // key.
    if (auto a = trigger_action_for_key(s, *c)) return ko::Act{std::move(*a)};
    if (*c == U'/') return ko::FocusFilter{};
  }
  if (is<key::Tab>(e)) return e.modifiers.shift ? PlaygroundKeyOutcome(ko::ToStage{}) : ko::EnterSide{};
  const std::vector<ListRow> rows = playground_list_rows(s);
  auto entry_at = [&](size_t i) { return std::holds_alternative<EntryRow>(rows[i]); };
  // `cursor` is the row of the focused group if there is one, otherwise of the selected entry. It
  // stays empty when that row is not listed, for example when the filter hides it.
  std::optional<size_t> first_entry, cursor;
  uint32_t last_entry = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (const auto* r = std::get_if<EntryRow>(&rows[i])) {
      if (!first_entry) first_entry = i;
      last_entry = r->entry;
      if (!s.focused_group && r->entry == s.selected && !cursor) cursor = i;
    } else if (s.focused_group && std::get<GroupRow>(rows[i]).path == *s.focused_group && !cursor) {
      cursor = i;
    }
  }
  // Past this point there is at least one entry row, so n is not zero in the remainders below and
  // *first_entry can be read.
  if (!first_entry) return ko::Pass{};
  const size_t n = rows.size();
  if (is<key::Up>(e)) {
    if (control) return go_to(rows[*first_entry]);
    // While filtering, Up from the first entry, from a row above it or without a cursor goes to
    // the filter field instead of wrapping to the end.
    if (filter_active(s) && !(cursor && *cursor > *first_entry)) return ko::FocusFilter{};
    // Adding n before subtracting keeps the unsigned value from going below zero: from row 0 of 5
    // it gives 4.
    return go_to(rows[cursor ? (*cursor + n - 1) % n : 0]);
  }
  if (is<key::Down>(e)) {
    if (control) return ko::Act{pa::SelectEntry{last_entry}};
    return go_to(rows[cursor ? (*cursor + 1) % n : 0]);
  }
  if (control) return ko::Pass{};
  if (c && (*c == U'j' || *c == U'k')) {
    // Going back one row is adding n - 1 modulo n. With 5 rows and start 1, 'k' tries rows 0, 4, 3
    // and 2, and the first entry row among them is taken; group rows are skipped.
    const size_t step = *c == U'j' ? 1 : n - 1;
    const size_t start = cursor.value_or(0);
    for (size_t k = 1; k < n; ++k) {
      const size_t i = (start + k * step) % n;
      if (entry_at(i)) return go_to(rows[i]);
    }
    // The loop never tries the start row itself, so a sole entry is selected again here.
    if (entry_at(start)) return go_to(rows[start]);
    return ko::Act{pa::SelectEntry{last_entry}};
  }
  if (is<key::Enter>(e)) {
    if (s.focused_group) return ko::Act{pa::SetGroupCollapsed{*s.focused_group, 2}};
    return ko::Pass{};
  }
  if (is<key::Left>(e)) {
    if (s.focused_group) {
      // Left first collapses an open group, and only from a collapsed one moves to the parent.
      // While a filter is active it goes straight to the parent.
      if (!group_is_collapsed(s, *s.focused_group) && !filter_active(s))
        return ko::Act{pa::SetGroupCollapsed{*s.focused_group, 1}};
      if (auto parent = group_parent(*s.focused_group)) return ko::Act{pa::SelectGroup{std::string(*parent)}};
      return ko::Pass{};
    }
    if (s.selected < playground_entry_count(s)) return ko::Act{pa::SelectGroup{entry_group(s, s.selected)}};
    return ko::Pass{};
  }
  if (is<key::Right>(e)) {
    if (!s.focused_group) return e.modifiers.shift ? PlaygroundKeyOutcome(ko::Pass{}) : ko::EnterSide{};
    if (e.modifiers.shift) return ko::Pass{};
    if (group_is_collapsed(s, *s.focused_group)) return ko::Act{pa::SetGroupCollapsed{*s.focused_group, 0}};
    if (cursor && *cursor + 1 < n) {
      const ListRow& next = rows[*cursor + 1];
      const auto* g = std::get_if<GroupRow>(&next);
      // In an open group, Right steps to the row below. A group row at depth 0 starts another
      // top-level group and is not inside this one, so the cursor stays.
      if (!g || g->depth != 0) return go_to(next);
    }
    return ko::Pass{};
  }
  return ko::Pass{};
}

std::optional<std::string> filter_key(const PlaygroundView& pv) {
  for (const ElementRecord& r : pv.in.build.elements)
    if (r.key() && *r.key() == "playground-filter") return r.key_path;
  return std::nullopt;
}

bool focus_on_filter(const PlaygroundView& pv) {
  const std::string* focused = focused_key(pv.in.input.focus);
  if (!focused) return false;
  for (const ElementRecord& r : pv.in.build.elements)
    if (r.key_path == *focused) return r.key() && *r.key() == "playground-filter";
  return false;
}

std::optional<uint32_t> first_row_entry(const PlaygroundState& s) {
  for (const ListRow& r : playground_list_rows(s))
    if (const auto* e = std::get_if<EntryRow>(&r)) return e->entry;
  return std::nullopt;
}

// The current entry stays while it matches and no other choice is on its way.
std::optional<uint32_t> first_match(const PlaygroundState& s) {
  const bool pending = std::any_of(s.actions.begin(), s.actions.end(), [](const PlaygroundAction& a) {
    return std::holds_alternative<pa::SelectEntry>(a);
  });
  if (!pending && s.selected < playground_entry_count(s) && story_matches_filter(s, s.selected)) return std::nullopt;
  for (uint32_t e : s.list_order)
    if (story_matches_filter(s, e)) return e;
  return std::nullopt;
}

// Storing the focused key along with the region makes the next playground_sync_focus see no change
// and leave this region alone. Callers move focus first, so that the new key is the one stored.
void set_region(const PlaygroundView& pv, uint8_t region) {
  FocusPlace& place = pv.playground_state->focus_place;
  const std::string* focused = focused_key(pv.in.input.focus);
  place.key = focused ? std::optional<std::string>(*focused) : std::nullopt;
  if (place.region != region) pv.in.rebuild_needed = true;
  place.region = region;
}

// Focus leaves the slot or the stage for nothing, and the keys go back to the list.
void release(const PlaygroundView& pv) {
  move_focus(pv.in, std::nullopt, true);
  set_region(pv, kRegionElsewhere);
  playground_focus_slot(pv);
}

// The focused element is a side column slot (not a highlight under the pointer).
bool focus_on_slot(const PlaygroundView& pv) {
  const auto* f = std::get_if<Focused>(&pv.in.input.focus.current);
  if (!f || f->highlight) return false;
  for (const ElementRecord& r : pv.in.build.elements)
    if (r.key_path == f->key_path) return r.key() && r.key()->starts_with("playground-slot-");
  return false;
}

}  // namespace

// 'r' always becomes Replay, even when the scene lists its own trigger under that key; entries
// without triggers give no action.
std::optional<PlaygroundAction> trigger_action_for_key(const PlaygroundState& s, char32_t c) {
  for (const EntryTrigger& t : entry_triggers(s))
    if (t.key == c) return c == U'r' ? PlaygroundAction(pa::Replay{}) : PlaygroundAction(pa::FireTrigger{c});
  return std::nullopt;
}

PlaygroundKeyOutcome playground_keys(const PlaygroundState& s, const KeyEvent& e, uint8_t region) {
  if (e.modifiers.alt || e.modifiers.super || region == kRegionStage || s.mode == PlaygroundMode::Closed)
    return ko::Pass{};
  const std::optional<char32_t> c = typed(e);
  if (region == kRegionSide) return side_keys(s, e, c);
  PlaygroundKeyOutcome out = list_keys(s, e, c);
  const bool arrow_or_enter =
      is<key::Left>(e) || is<key::Right>(e) || is<key::Up>(e) || is<key::Down>(e) || is<key::Enter>(e);
  // A plain arrow or Enter that the list has no use for is swallowed rather than passed on, such
  // as Enter while no group is focused. With control held it is passed.
  if (std::holds_alternative<ko::Pass>(out) && !e.modifiers.control && arrow_or_enter) return ko::Consume{};
  return out;
}

bool playground_filter_key_handle(const PlaygroundView& pv, const KeyEvent& event) {
  if (!pv.playground_state || pv.playground_state->mode == PlaygroundMode::Closed) return false;
  const Modifiers& m = event.modifiers;
  if (m.shift || m.control || m.alt || m.super || m.command || !focus_on_filter(pv)) return false;
  PlaygroundState& s = *pv.playground_state;
  const bool escape = is<key::Escape>(event), down = is<key::Down>(event), enter = is<key::Enter>(event);
  if (!escape && !down && !enter) return false;
  // An input method's composition keeps its Enter and Escape.
  if (s.filter.composition && !down) return false;
  // Escape works in two steps: the first press clears the text and keeps focus in the field, the
  // next one finds it empty and leaves.
  if (escape && !s.filter.text.view().empty()) {
    edit_set_text(s.filter, "");
    pv.in.rebuild_needed = true;
    return true;
  }
  // Down takes the first entry row in the list. Enter gets no pick when the current entry may
  // stay, and Escape never has one; focus leaves the field in each case.
  const std::optional<uint32_t> pick = down ? first_row_entry(s) : enter ? first_match(s) : std::nullopt;
  if (pick) s.actions.push_back(pa::SelectEntry{*pick});
  move_focus(pv.in, std::nullopt, true);
  pv.in.rebuild_needed = true;
  return true;
}

bool playground_open_shortcut_key(const PlaygroundView& pv, const KeyEvent& event, bool repeat) {
  if (!pv.playground_state) return false;
  PlaygroundState& s = *pv.playground_state;
  if (s.open_shortcut_off || !s.open_shortcut_matches || !s.open_shortcut_matches(event)) return false;
  // Repeats of a held shortcut are claimed but queue nothing, so holding it does not flip the
  // playground open and closed.
  if (!repeat) {
    s.actions.push_back(pa::Toggle{});
    pv.in.rebuild_needed = true;
  }
  return true;
}

namespace {

// Carries out what the playground makes of the key.
bool carry_out(const PlaygroundView& pv, const KeyEvent& event, bool repeat) {
  PlaygroundState& s = *pv.playground_state;
  const PlaygroundKeyOutcome out = playground_keys(s, event, s.focus_place.region);
  return std::visit(
      [&](const auto& o) -> bool {
        using O = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<O, ko::Pass>) {
          return false;
        } else if constexpr (std::is_same_v<O, ko::Consume>) {
          return true;
        } else if constexpr (std::is_same_v<O, ko::Act>) {
          // Replay and triggers run once per press, with their repeats still consumed. Other
          // actions do repeat, so holding Down keeps moving through the list.
          const bool once = std::holds_alternative<pa::Replay>(o.action) || std::holds_alternative<pa::FireTrigger>(o.action);
          if (!(repeat && once)) {
            s.actions.push_back(o.action);
            pv.in.rebuild_needed = true;
          }
          return true;
        } else if constexpr (std::is_same_v<O, ko::EnterSide>) {
          const std::vector<std::string> keys = side_focus_keys(pv);
          // With no control to focus, focus stays where it is but the region still becomes the
          // side column, so the next key goes to side_keys.
          if (!keys.empty()) move_focus(pv.in, keys.front(), true);
          set_region(pv, kRegionSide);
          return true;
        } else if constexpr (std::is_same_v<O, ko::ToStage>) {
          // Focus is cleared while the region becomes the stage; playground_key_handle takes that
          // combination as the sign to send later keys to the story.
          move_focus(pv.in, std::nullopt, false);
          set_region(pv, kRegionStage);
          return true;
        } else if constexpr (std::is_same_v<O, ko::FocusFilter>) {
          const std::optional<std::string> filter = filter_key(pv);
          if (!filter) return false;
          move_focus(pv.in, *filter, true);
          return true;
        } else if constexpr (std::is_same_v<O, ko::LeaveSide>) {
          move_focus(pv.in, std::nullopt, false);
          set_region(pv, kRegionElsewhere);
          return true;
        } else {
          const std::vector<std::string> keys = side_focus_keys(pv);
          if (keys.empty()) return true;
          const std::string* focused = focused_key(pv.in.input.focus);
          const auto at = focused ? std::find(keys.begin(), keys.end(), *focused) : keys.end();
          const int64_t n = int64_t(keys.size());
          // When focus is on none of the controls, stepping down starts at the first and stepping
          // up at the last. The second "+ n" is needed because a C++ remainder can be negative:
          // from 0 of 4 with delta -1, (-1 % 4 + 4) % 4 is 3.
          const int64_t next = at == keys.end() ? (o.delta < 0 ? n - 1 : 0)
                                                : ((int64_t(at - keys.begin()) + o.delta) % n + n) % n;
          move_focus(pv.in, keys[size_t(next)], true);
          return true;
        }
      },
      out);
}

}  // namespace

// Needs playground_state to be set, which playground_key_handle checks. A story is asked only in
// Open mode and when its live slot is filled; a key it takes may have changed it, hence the
// rebuild.
bool key_offer_to_playground(const PlaygroundView& pv, const KeyEvent& event, Cx& cx) {
  PlaygroundState& s = *pv.playground_state;
  LiveStory* live = s.mode == PlaygroundMode::Open ? selected_live_slot(s) : nullptr;
  if (!live || !*live) return false;
  const bool took = entry_live_story(s, s.selected)->key(*live, event, cx);
  if (took) pv.in.rebuild_needed = true;
  return took;
}

PlaygroundFilter playground_filter_rule(const PlaygroundView& pv) {
  const PlaygroundState* s = pv.playground_state;
  if (!s || s->mode == PlaygroundMode::Closed) return PlaygroundFilter::Normal;
  if (s->mode == PlaygroundMode::SceneLive) return PlaygroundFilter::Skip;
  // The application is asked only when it gave a keys_first function and there is a state object
  // to hand it; otherwise the answer is Skip.
  if (s->keys_first && pv.in.state.object && s->keys_first(pv.in.state)) return PlaygroundFilter::First;
  return PlaygroundFilter::Skip;
}

bool playground_escape_key(const PlaygroundView& pv, const KeyEvent& event) {
  if (!pv.playground_state || pv.playground_state->mode == PlaygroundMode::Closed) return false;
  const Modifiers& m = event.modifiers;
  if (!is<key::Escape>(event) || m.shift || m.control || m.alt || m.command) return false;
  PlaygroundState& s = *pv.playground_state;
  // From the stage or the side column, Escape only returns the keys to the list. Back is queued by
  // a further press, once the region is neither.
  if (s.focus_place.region == kRegionStage || s.focus_place.region == kRegionSide) {
    release(pv);
    return true;
  }
  s.actions.push_back(pa::Back{});
  pv.in.rebuild_needed = true;
  return true;
}

bool playground_key_handle(const PlaygroundView& pv, const KeyEvent& event, bool repeat, Cx& cx) {
  if (!pv.playground_state || pv.playground_state->mode == PlaygroundMode::Closed) return false;
  PlaygroundState& s = *pv.playground_state;
  const bool slot = focus_on_slot(pv);
  if (slot) {
    // Handled before the story is offered the key, so a story that takes every key cannot keep
    // focus in its slot.
    if (is<key::Escape>(event) || is<key::Tab>(event)) {
      release(pv);
      return true;
    }
    if (key_offer_to_playground(pv, event, cx)) return true;
  }
  if (carry_out(pv, event, repeat)) {
    // The key may have moved focus onto or off a slot, so the flag is brought up to date before
    // returning.
    playground_focus_slot(pv);
    return true;
  }
  // What is left goes to the story's stage as if it held focus: from the slot, which keeps the
  // keys, and on the stage while nothing on it is focused. Escape and Tab keep their own ways.
  const bool stage_unfocused = s.focus_place.region == kRegionStage && !focused_key(pv.in.input.focus);
  // While key_routing is set nothing goes to the story here, and the key is reported as unused.
  if (!s.key_routing && (slot || stage_unfocused) && !is<key::Escape>(event) && !is<key::Tab>(event)) {
    playground_key_to_story(pv, event);
    return true;
  }
  return false;
}

}  // namespace zarn
