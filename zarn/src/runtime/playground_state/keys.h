#pragma once
// The playground's keys while it is open: in the story list, arrows, j and k walk the rows,
// Left and Right fold groups, / goes to the filter, Tab to the side panel; in the side panel,
// arrows step through its controls and digits choose variants; trigger keys fire everywhere but
// on the stage, whose keys belong to the story.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "zarn/src/keys/key.h"
#include "zarn/src/runtime/records/cx.h"
#include "zarn/src/runtime/dispatch/dispatch_view.h"
#include "zarn/src/runtime/playground_state/playground_state.h"
#include "zarn/src/runtime/playground_state/playground_view.h"

namespace zarn {

namespace key_outcome {
struct Pass {};
struct Consume {};
struct Act {
  PlaygroundAction action;
};
struct EnterSide {};
struct ToStage {};
struct FocusFilter {};
struct LeaveSide {};
struct StepSide {
  int32_t delta = 1;
};
}  // namespace key_outcome
using PlaygroundKeyOutcome =
    std::variant<key_outcome::Pass, key_outcome::Consume, key_outcome::Act, key_outcome::EnterSide,
                 key_outcome::ToStage, key_outcome::FocusFilter, key_outcome::LeaveSide, key_outcome::StepSide>;

PlaygroundKeyOutcome playground_keys(const PlaygroundState& s, const KeyEvent& event, uint8_t region);
std::optional<PlaygroundAction> trigger_action_for_key(const PlaygroundState& s, char32_t c);

// Offers a key press to the open playground and carries out what it answers; true when the
// key was used up.
// A focused side column slot first: Escape and Tab give the keys back to the list, other keys
// go to the story's key callback (`cx` is the context it runs in), and what it leaves to the
// story's stage as a routed key.
bool playground_key_handle(const PlaygroundView& pv, const KeyEvent& event, bool repeat, Cx& cx);

// Escape without modifiers after every other stage: on the stage or in the side column it gives
// the keys back to the list; in the list it goes back to the application.
bool playground_escape_key(const PlaygroundView& pv, const KeyEvent& event);

// Hands a key to the selected live story's key callback; true when it took the key.
bool key_offer_to_playground(const PlaygroundView& pv, const KeyEvent& event, Cx& cx);

// What the window's key filter gets while the playground is open: a shown scene's keys never
// reach it, and otherwise only the keys the application asks for first (`keys_first`).
PlaygroundFilter playground_filter_rule(const PlaygroundView& pv);

// The filter field's own keys, offered before the field edits: Escape clears the text, or
// leaves the field when it is empty; Down goes to the list's first entry and Enter picks the
// first match, both leaving the field. True when the key was used up.
bool playground_filter_key_handle(const PlaygroundView& pv, const KeyEvent& event);

// The playground's open shortcut, in every mode: a press toggles the playground, a held one is
// used up without effect. True when the key was the chord.
bool playground_open_shortcut_key(const PlaygroundView& pv, const KeyEvent& event, bool repeat);

}  // namespace zarn
