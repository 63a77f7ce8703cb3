#pragma once
// Reading the element trees the views build: elements by key, their texts and colours, and
// pressing an element's handler with a state the way the dispatch would.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/src/state.h"
#include "zarn/src/el/el.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/interaction.h"

namespace vantorell_test {

using zarn::El;

inline const El* find_key(const El& e, std::string_view key) {
  if (e.key && *e.key == key) return &e;
  for (const El& c : e.children)
    if (const El* f = find_key(c, key)) return f;
  return nullptr;
}

// The element with that key; fails the test when there is none.
inline const El& by_key(const El& root, std::string_view key) {
  const El* e = find_key(root, key);
  if (!e) {
    ADD_FAILURE() << "no element keyed " << key;
    static const El none;
    return none;
  }
  return *e;
}

inline std::string text_of(const El& e) { return e.text.has() ? e.text.get()->text : std::string(); }

// Every text of the subtree in tree order.
inline void collect_texts(const El& e, std::vector<std::string>& out) {
  if (e.text.has()) out.push_back(e.text.get()->text);
  for (const El& c : e.children) collect_texts(c, out);
}
inline std::vector<std::string> texts(const El& e) {
  std::vector<std::string> out;
  collect_texts(e, out);
  return out;
}
inline bool has_text(const El& e, std::string_view t) {
  for (const std::string& s : texts(e))
    if (s == t) return true;
  return false;
}

inline zarn::Color text_color(const El& e) { return e.text.has() ? e.text.get()->color : zarn::Color{}; }
inline bool pressable(const El& e) { return e.handlers.has() && e.handlers.get()->on_press; }
inline std::string label_of(const El& e) {
  return e.props.has() && e.props.get()->label ? *e.props.get()->label : std::string();
}
inline bool focusable(const El& e) {
  return e.props.has() && e.props.get()->focus.has() && e.props.get()->focus.get()->focusable == 1;
}
inline bool pointer_cursor(const El& e) {
  return e.handlers.has() && e.handlers.get()->cursor &&
         e.handlers.get()->cursor->kind == zarn::CursorKind::Pointer;
}

// Runs the press handler of the element keyed `key` in the tree `root`.
inline void press(const El& root, std::string_view key, vantorell::AppState& state) {
  const El* e = find_key(root, key);
  ASSERT_NE(e, nullptr) << "no element keyed " << key;
  ASSERT_TRUE(pressable(*e)) << key << " has no press handler";
  zarn::Cx cx;
  cx.state = zarn::HandlerState::of(state);
  (*e->handlers.get()->on_press)(cx, zarn::Interaction{});
}

}  // namespace vantorell_test
