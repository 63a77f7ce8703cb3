#pragma once
// Hover: which element the pointer is over and which hoverable elements count as hovered. A
// change of the element that would take a press queues `Hover`; a change of the hovered set
// queues `HoverChange` at once or through the element's hover delays; an element that shows
// focus on hover takes it as a highlight. While content moves under a still pointer the guard
// holds changes back, until user input switches it off. UI thread, in the turn and in paint.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/src/el/visual.h"
#include "zarn/src/runtime/input/hover_delay.h"
#include "zarn/src/runtime/input/hover_state.h"
#include "zarn/src/runtime/input/input_view.h"

namespace zarn {

struct ElementRecord;

// The key paths under the pointer now (in hit-region order, each once) and the elements among
// them that were not hovered before.
struct HoverCandidates {
  std::vector<std::string> keys;
  std::vector<uint32_t> new_indexes;
};

// Every user input: the guard goes off while something moves, else it is armed again.
void hover_guard_input(const InputView& iv);

// Recomputes hover for a pointer at `p`; answers whether the guard blocked.
bool hover_pointer_moved(const InputView& iv, Point p);

// Recomputes the hovered set without a move (after a release, when the pointer left).
void hover_refresh(const InputView& iv);

std::optional<HoverCandidates> hover_candidates_collect(const InputView& iv);

// Whether motion under the pointer holds hover back now. `entries`: this frame's hover-look
// decisions, when the caller has them.
bool hover_blocked_by_motion(const InputView& iv, std::optional<uint32_t> target, const HoverCandidates* candidates,
                             const std::vector<HoverEntry>* entries);

bool element_or_ancestor_moving(const InputView& iv, uint32_t index);

// The hoverable element with the key path: the first not leaving, attached, shown and inside
// the modal scope.
std::optional<uint32_t> hover_key_lookup(const InputView& iv, std::string_view key_path);

// The hovered set follows the candidates (kept when blocked); immediate elements hear their
// changes at once, delayed ones through their hover-delay machines.
void hover_set_update(const InputView& iv, const HoverCandidates& candidates, bool blocked);

// Steps the key's hover-delay machine: a wake-up time joins the deadlines (once, however many
// keys share it), a change queues a hover change for the element.
void schedule_element_deadlines(const InputView& iv, std::string_view key, const HoverDelayEvent& event);

// The window lost (false) or regained (true) the keyboard focus.
void hover_window_focus(const InputView& iv, bool focused);

// An element the commit removes: its hovered entry goes, and when it was hovered its handler
// still hears the leave.
void hover_element_removed(const InputView& iv, const ElementRecord& record);

}  // namespace zarn
