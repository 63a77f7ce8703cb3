/*
 * Folds the effects of one run into those already gathered, and tells whether a set holds any.
 * Lists are joined in order, flags stay set once raised, and for most single values the later
 * request wins; clipboard, window geometry and selection have rules of their own. The item is left
 * in its default state afterwards.
 */
#include "zarn/src/runtime/records/turn_effects.h"

#include <algorithm>
#include <iterator>

namespace zarn {

namespace {

// Keeps the order: the entries of `into` first, then those of `item`. An empty `into` takes over
// the whole buffer instead of moving element by element.
template <class T>
void append(std::vector<T>& into, std::vector<T>& item) {
  if (item.empty()) return;
  if (into.empty()) {
    into = std::move(item);
  } else {
    into.reserve(into.size() + item.size());
    std::move(item.begin(), item.end(), std::back_inserter(into));
  }
  item.clear();
}

template <class T>
void replace_when_present(std::optional<T>& into, std::optional<T>& item) {
  if (item) into = std::move(item);
}

// A sized request replaces the earlier one whole, while an unsized one only adds its sticky flag.
// Sticky therefore survives either way: a sticky request followed by a sized one that is not
// sticky gives the new size, still sticky.
void merge_geometry(std::optional<WindowGeometryRequest>& into, std::optional<WindowGeometryRequest>& item) {
  if (!item) return;
  if (!into) {
    WindowGeometryRequest g = std::move(*item);
    // A request without a size brings no animation of its own.
    if (!g.sized) g.animate = false;
    into = g;
    return;
  }
  // Read before the assignment below, which overwrites the flag in `into`.
  const bool sticky = into->sticky || item->sticky;
  if (item->sized) *into = *item;
  into->sticky = sticky;
}

}  // namespace

// `into` and `item` must be different objects, since the reset at the end would wipe the merged
// result. That reset also drops whatever was not merged, so a field added to TurnEffects needs a
// line here and a test in turn_effects_empty.
void turn_effects_merge(TurnEffects& into, TurnEffects&& item) {
  append(into.reveals, item.reveals);
  append(into.scroll_to_requests, item.scroll_to_requests);
  append(into.bottom_requests, item.bottom_requests);
  append(into.page_scroll_requests, item.page_scroll_requests);
  append(into.text_flights, item.text_flights);
  append(into.element_flights, item.element_flights);
  append(into.wakeups, item.wakeups);
  append(into.urls, item.urls);
  append(into.app_requests, item.app_requests);
  append(into.queued_keys, item.queued_keys);
  append(into.invalidate_keys, item.invalidate_keys);
  append(into.forget_keys, item.forget_keys);
  append(into.anchor_keys, item.anchor_keys);
  append(into.stage_events, item.stage_events);
  append(into.popup_menu_requests, item.popup_menu_requests);
  append(into.file_dialog_requests, item.file_dialog_requests);
  append(into.clipboard_reads, item.clipboard_reads);
  append(into.trace_lines, item.trace_lines);
  append(into.trace_marks, item.trace_marks);
  append(into.traced_values, item.traced_values);
  append(into.element_queries, item.element_queries);

  into.minimize_request |= item.minimize_request;
  into.toggle_maximize |= item.toggle_maximize;
  into.toggle_fullscreen |= item.toggle_fullscreen;
  into.paste_request |= item.paste_request;
  into.blur_request |= item.blur_request;
  into.relayout_only |= item.relayout_only;
  into.resize_relayout_only |= item.resize_relayout_only;
  into.no_input_commit |= item.no_input_commit;
  into.end_hint |= item.end_hint;
  into.pending_flag_request |= item.pending_flag_request;

  // The cancel comes first, so it never removes the write of its own run.
  if (item.clipboard_clear && into.clipboard_write && into.clipboard_write->request_number) {
    into.clipboard_write.reset();
  }
  into.clipboard_clear |= item.clipboard_clear;
  replace_when_present(into.clipboard_write, item.clipboard_write);

  into.window_request = merge_window_request(into.window_request, item.window_request);
  // 255 here and 2 on the next line mean that the item asks for nothing, so the earlier choice
  // stands.
  if (item.text_render_mode != 255) into.text_render_mode = item.text_render_mode;
  if (item.dark_appearance != 2) into.dark_appearance = item.dark_appearance;
  // The highest level wins whatever the order: merging 1 into 2 leaves 2.
  into.layout_level = std::max(into.layout_level, item.layout_level);
  into.rebuild_hint = rebuild_hint::merge(into.rebuild_hint, item.rebuild_hint);

  replace_when_present(into.font_families, item.font_families);
  replace_when_present(into.focus_key_request, item.focus_key_request);
  replace_when_present(into.window_title, item.window_title);
  replace_when_present(into.rewind_tape, item.rewind_tape);
  replace_when_present(into.announcement, item.announcement);
  replace_when_present(into.help_list, item.help_list);
  replace_when_present(into.transition_request, item.transition_request);
  replace_when_present(into.pending_value_request, item.pending_value_request);
  replace_when_present(into.drag_repeat_delay, item.drag_repeat_delay);
  // The flag describes this very request, so the two are replaced together; taking the flag alone
  // would attach it to an older request.
  if (item.selection_request) {
    into.selection_request = std::move(item.selection_request);
    into.selection_request_from_change = item.selection_request_from_change;
  }
  merge_geometry(into.window_geometry, item.window_geometry);

  // Everything else the item owned goes with it.
  item = TurnEffects{};
}

// True when no list has entries, no flag is raised and no request is present. Fields whose idle
// value is not simply false or absent are compared with a fresh TurnEffects, so these tests follow
// a change of their defaults.
bool turn_effects_empty(const TurnEffects& e) {
  const TurnEffects none;
  return e.reveals.empty() && e.scroll_to_requests.empty() && e.bottom_requests.empty() &&
         e.page_scroll_requests.empty() && e.text_flights.empty() && e.element_flights.empty() &&
         e.wakeups.empty() && e.urls.empty() && e.app_requests.empty() && e.queued_keys.empty() &&
         e.invalidate_keys.empty() && e.forget_keys.empty() && e.anchor_keys.empty() && e.stage_events.empty() &&
         e.popup_menu_requests.empty() && e.file_dialog_requests.empty() && e.clipboard_reads.empty() &&
         e.trace_lines.empty() && e.trace_marks.empty() && e.traced_values.empty() && e.element_queries.empty() && !e.minimize_request && !e.toggle_maximize && !e.toggle_fullscreen &&
         !e.paste_request && !e.blur_request && !e.relayout_only && !e.resize_relayout_only && !e.no_input_commit &&
         !e.end_hint && !e.pending_flag_request && !e.clipboard_write && !e.clipboard_clear &&
         e.window_request == none.window_request && e.text_render_mode == none.text_render_mode &&
         e.dark_appearance == none.dark_appearance && e.layout_level == 0 &&
         e.rebuild_hint == rebuild_hint::kNone && !e.font_families && !e.focus_key_request && !e.window_title &&
         !e.announcement && !e.transition_request && !e.pending_value_request && !e.drag_repeat_delay &&
         !e.selection_request && !e.window_geometry && !e.rewind_tape && !e.help_list;
}

TurnEffects::TurnEffects() = default;
TurnEffects::~TurnEffects() = default;
TurnEffects::TurnEffects(const TurnEffects&) = default;
TurnEffects& TurnEffects::operator=(const TurnEffects&) = default;
// The noexcept moves let a std::vector of these move its elements when it grows, where it would
// otherwise copy them.
TurnEffects::TurnEffects(TurnEffects&&) noexcept = default;
TurnEffects& TurnEffects::operator=(TurnEffects&&) noexcept = default;

}  // namespace zarn
