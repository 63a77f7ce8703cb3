/*
 * Scrolls one viewport in answer to a paging key. page_key_scroll filters the key, lets container
 * choose the viewport, then writes the new offset into that viewport's scroll state and tells the
 * state how it moved. The choice goes by focus, then pointer, then table order, and accepts only
 * viewports that are visible, inside any modal scope and have something to scroll.
 */
#include "zarn/src/runtime/input/page_keys.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/input/hit.h"
#include "zarn/src/runtime/input/hover.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/records/trace_log.h"
#include "zarn/src/runtime/scroll/offset_bounds.h"
#include "zarn/src/runtime/scroll/scroll_tables.h"

namespace zarn {

namespace {

constexpr float kPage = 0.9f;  // of the viewport's height

bool scrolls_with_keys(const InputView& iv, const InputTables& t, uint32_t i) {
  const ElementRecord& r = t.elements[i];
  if (!is_scroll_viewport(r) || is_exit_masked(t, i) || r.hidden != 0 || (t.modal && t.modal->outside(i))) return false;
  auto s = iv.build.scroll.states.find(r.node_id);
  // A range of half a unit or less counts as nothing to scroll, so the search goes on to a
  // viewport that can really move.
  return s != iv.build.scroll.states.end() && s->second.max_offset > 0.5;
}

std::optional<uint32_t> around(const InputView& iv, const InputTables& t, std::optional<uint32_t> from) {
  for (std::optional<uint32_t> e = from; e; e = element_parent(t, *e))
    if (scrolls_with_keys(iv, t, *e)) return e;
  return std::nullopt;
}

// When no element has the path, its last segment is cut off and the search repeats: "a/b/c" falls
// back to "a/b", then "a". Focus on an element that has gone thus still leads to its nearest
// surviving ancestor.
std::optional<uint32_t> by_path(const InputTables& t, std::string_view path) {
  for (;;) {
    for (uint32_t i = 0; i < t.elements.size(); ++i)
      if (t.elements[i].key_path == path) return i;
    const size_t cut = path.rfind('/');
    if (cut == std::string_view::npos) return std::nullopt;
    path = path.substr(0, cut);
  }
}

std::optional<uint32_t> container(const InputView& iv, const InputTables& t) {
  if (const auto* f = std::get_if<Focused>(&iv.input.focus.current))
    if (std::optional<uint32_t> c = around(iv, t, by_path(t, f->key_path))) return c;
  if (const std::optional<Point>& p = iv.input.pointer.pointer_position) {
    for (size_t i = t.elements.size(); i-- > 0;) {
      const ElementRecord& r = t.elements[i];
      if (!is_scroll_viewport(r) || is_exit_masked(t, uint32_t(i)) || r.hidden != 0 ||
          (t.modal && t.modal->outside(uint32_t(i))) || !element_hit_contains(t, uint32_t(i), *p))
        continue;
      // The topmost viewport under the pointer decides, even if it can't scroll itself: its
      // ancestors are tried, but viewports lying behind it are not.
      if (std::optional<uint32_t> c = around(iv, t, uint32_t(i))) return c;
      break;
    }
  }
  for (uint32_t i = 0; i < t.elements.size(); ++i)
    if (scrolls_with_keys(iv, t, i)) return i;
  return std::nullopt;
}

}  // namespace

bool page_key_scroll(const InputView& iv, const KeyEvent& event) {
  const Key& k = event.key;
  const bool down = std::holds_alternative<key::PageDown>(k), up = std::holds_alternative<key::PageUp>(k);
  const bool home = std::holds_alternative<key::Home>(k), end = std::holds_alternative<key::End>(k);
  const Modifiers& m = event.modifiers;
  // Shift is not among the modifiers that turn the key away.
  if (!(down || up || home || end) || m.control || m.alt || m.command) return false;
  const InputTables t = iv.tables();
  // Home and End move a text field's caret; they never reach here from one.
  if (home || end)
    if (const auto* f = std::get_if<Focused>(&iv.input.focus.current))
      if (std::optional<uint32_t> e = element_index_for_key(t, f->key_path); e && t.elements[*e].edit_state()) return false;
  const std::optional<uint32_t> c = container(iv, t);
  if (!c) return false;
  hover_guard_input(iv);
  // Recorded anchors and reveals are dropped first, so that they don't compete with the offset set
  // below.
  iv.build.scroll.holds.anchors.clear();
  iv.build.scroll.holds.reveals.clear();
  auto it = iv.build.scroll.states.find(t.elements[*c].node_id);
  if (it == iv.build.scroll.states.end()) return false;
  ScrollState& s = it->second;
  const ElementRecord& r = t.elements[*c];
  // A viewport 500 high pages by 450, which keeps a tenth of the old content in view.
  const double page = double(kPage * (r.abs_rect[3] - r.abs_rect[1]));
  const double max = scroll_max_bound(s.max_offset);
  const double to = down ? s.offset + page : up ? s.offset - page : home ? 0.0 : max;
  // A page of a box whose height is no number moves to the start rather than to no place.
  s.offset = scroll_clamp_offset(to, max);
  scroll_state_apply(s, scroll_event::InputMoved{});
  // Only a viewport set to stick to its end is told it reached it, within half a unit; otherwise
  // it is told it left, so that new content doesn't drag the view along.
  if (scroll_sticks_to_end(scroll_setting_of(r)) && s.offset >= max - 0.5) {
    scroll_state_apply(s, scroll_event::ReachedEnd{});
  } else {
    scroll_state_apply(s, scroll_event::LeftEnd{});
  }
  if (iv.input.trace.active()) trace_log_push(iv.input.trace.log, "page " + key_debug_text(k));
  return true;
}

}  // namespace zarn
