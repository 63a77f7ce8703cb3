/*
 * Turns Tab and F6 into focus moves. Both collect the current focus candidates, pick a position in
 * a list that wraps, and finish in focus_and_reveal, which moves focus and queues a scroll into
 * view. Steps between the links of one text change only link_focus and leave element focus alone.
 * Shift is not filtered out with the other modifiers because it selects the direction, and a false
 * result means the key was not handled.
 */
#include "zarn/src/runtime/dispatch/tab_navigation.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn/src/runtime/commit/build_state.h"
#include "zarn/src/runtime/input/focus.h"
#include "zarn/src/runtime/input/input_state.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/input/tab_order.h"

namespace zarn {

namespace {

// Text or extras that are absent count as zero links.
size_t link_count(const ElementRecord& r) {
  const TextContent* text = r.text.get();
  const TextExtras* extras = text ? text->extras.get() : nullptr;
  return extras ? extras->links.size() : 0;
}

// A linear search in table order; if a key occurs twice, the first element wins.
std::optional<uint32_t> first_with_key(const InputTables& t, const std::string& key) {
  for (uint32_t i = 0; i < t.elements.size(); ++i)
    if (t.elements[i].key_path == key) return i;
  return std::nullopt;
}

bool tab(const InputView& iv, bool back, TurnEffects& effects) {
  const InputTables t = iv.tables();
  const std::string* focused = focused_key(iv.input.focus);
  std::optional<uint32_t> f = focused ? first_with_key(t, *focused) : std::nullopt;

  // The links of the focused text come first.
  if (f && iv.link_focus && link_count(t.elements[*f]) > 0) {
    const uint64_t i = *iv.link_focus;
    // Past either end the step falls through and leaves the element. With three links, Tab goes 0,
    // 1, 2 and then on to the next candidate; Shift+Tab at link 0 goes to the previous one.
    if (back && i > 0) {
      iv.link_focus = i - 1;
      return true;
    }
    if (!back && i + 1 < link_count(t.elements[*f])) {
      iv.link_focus = i + 1;
      return true;
    }
  }

  const std::vector<uint32_t> q = collect_focus_candidates(t);
  // With nothing to focus, the key counts as handled only while a modal scope is active.
  if (q.empty()) return t.modal && t.modal->active();
  const size_t n = q.size();
  std::optional<size_t> pos;
  if (f) {
    for (size_t p = 0; p < n; ++p)
      if (t.elements[q[p]].key_path == *focused) {
        // Adding n first keeps the unsigned value from going below zero. With n = 5, going back
        // from 0 gives 4, and going forward from 4 gives 0.
        pos = back ? (p + n - 1) % n : (p + 1) % n;
        break;
      }
  } else if (iv.full_keyboard_access == 1) {
    if (const auto* u = std::get_if<Unfocused>(&iv.input.focus.current); u && u->start_point)
      f = first_with_key(t, *u->start_point);
  }
  // Reached when the starting element is not itself a candidate. With candidates 2, 5 and 9 and a
  // start at element 6, back gives 5 and forward gives 9; a start at 1 going back wraps to 9.
  if (!pos && f) {
    // Resume from the element's place in document order.
    if (back) {
      pos = n - 1;
      for (size_t p = n; p-- > 0;)
        if (q[p] < *f) {
          pos = p;
          break;
        }
    } else {
      pos = 0;
      for (size_t p = 0; p < n; ++p)
        if (q[p] > *f) {
          pos = p;
          break;
        }
    }
  }
  if (!pos) pos = back ? n - 1 : 0;

  const uint32_t target = q[*pos];
  const std::string key = t.elements[target].key_path;
  focus_and_reveal(iv, key, effects);
  // Entering a text with three links selects link 0 going forward and link 2 going back; an
  // element without links clears the link focus.
  const size_t links = link_count(iv.build.elements[target]);
  iv.link_focus = links == 0 ? std::nullopt : std::optional<uint64_t>(back ? links - 1 : 0);
  return true;
}

bool landmark_jump(const InputView& iv, bool back, TurnEffects& effects) {
  const InputTables t = iv.tables();
  if (t.modal && t.modal->active()) return false;
  const std::vector<uint32_t> q = collect_focus_candidates(t);
  const auto marks = landmarks_in_scope(t, q);
  if (marks.empty()) return false;
  const size_t n = marks.size();
  size_t pos = back ? n - 1 : 0;
  const std::string* focused = focused_key(iv.input.focus);
  if (std::optional<uint32_t> f = focused ? first_with_key(t, *focused) : std::nullopt) {
    // If several landmarks contain the focus, the last one listed is the starting point. With
    // focus outside all of them, the first or last landmark chosen above stands.
    for (size_t p = n; p-- > 0;)
      if (key_within_scope(t.elements, *f, marks[p].first)) {
        pos = back ? (p + n - 1) % n : (p + 1) % n;
        break;
      }
  }
  const auto [mark, entry] = marks[pos];
  std::string key = t.elements[entry].key_path;
  // The remembered element is used only if it is still a candidate; otherwise focus goes to the
  // landmark's entry element.
  if (const std::string* remembered = landmark_memory_get(iv.input.focus, t.elements[mark].key_path)) {
    for (uint32_t c : q)
      if (t.elements[c].key_path == *remembered) {
        key = *remembered;
        break;
      }
  }
  focus_and_reveal(iv, key, effects);
  return true;
}

}  // namespace

void focus_and_reveal(const InputView& iv, const std::string& key, TurnEffects& effects) {
  move_focus(iv, key, true);
  RevealRequest reveal;
  reveal.key_path = key;
  effects.reveals.push_back(std::move(reveal));
}

bool tab_navigation_key(const InputView& iv, const KeyEvent& event, TurnEffects& effects) {
  const Modifiers& m = event.modifiers;
  if (m.control || m.alt || m.command || m.super) return false;
  if (std::holds_alternative<key::Tab>(event.key)) return tab(iv, m.shift, effects);
  if (const auto* f = std::get_if<key::Function>(&event.key); f && f->number == 6) return landmark_jump(iv, m.shift, effects);
  return false;
}

}  // namespace zarn
