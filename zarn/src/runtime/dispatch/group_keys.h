#pragma once
// What arrows, Home, End and the page keys do on the focused element: a value element takes
// signed steps; inside a focus group they move focus among its items (menus and list boxes also
// by page, menus, lists, trees, list boxes and tab lists also by typed letters); a combobox opens
// with Up or Down. And Enter's default action, the last shown element marked for it.
#include <cstdint>
#include <functional>

#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/records/input_tables.h"
#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

// How the key stages run a handler: a fresh context, and its end merged into the turn.
struct KeyStageCalls {
  std::function<Cx()> begin;
  std::function<void(Cx&&)> end;
};

enum class KeyStage : uint8_t {
  Handled,
  Activation,  // not taken here: activation gets the key next
  Skip,        // not taken here, nor by activation: the later stages get it
};

// `shown`: the focus ring showed (or the focus was highlighted) before this key.
KeyStage focused_element_keys(const InputView& iv, const InputTables& t, uint32_t focused, const KeyEvent& event, bool shown,
                              KeyStageCalls& calls);

// Presses the last element in document order marked as the default action that has a press
// handler and is visible for focus; a repeat presses nothing but counts. False when none.
bool default_action_run(const InputView& iv, const InputTables& t, bool repeat, KeyStageCalls& calls);

// The items of a focus group in document order: focus targets visible for focus whose nearest
// group it is.
std::vector<uint32_t> focus_group_items(const InputTables& t, uint32_t group);

}  // namespace zarn
