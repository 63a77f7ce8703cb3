#pragma once
// Hover delays: an element may ask that its hover turn on only after the pointer rested on it
// (the enter delay) and off only after the pointer stayed away (the leave delay). One small
// state machine per element key path; a key without an entry is off.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarn {

enum class HoverDelayState : uint64_t { WaitingOn = 0, On = 1, WaitingOff = 2 };

struct HoverDelayEntry {
  std::string key;
  HoverDelayState state = HoverDelayState::WaitingOn;
  double time = 0;  // the deadline while waiting, runtime seconds
};

// In table order; an entry that changes state moves to the end.
using HoverDelayTable = std::vector<HoverDelayEntry>;

namespace hover_delay_event {
struct Update {
  bool hovered = false;
  bool eligible = false;  // the element may start a hover (the pointer is free)
  float enter_delay = 0;  // seconds
  float leave_delay = 0;
  double now = 0;
};
struct Tick {
  double now = 0;
};
struct Cancel {};
struct Reset {};
}  // namespace hover_delay_event

using HoverDelayEvent =
    std::variant<hover_delay_event::Update, hover_delay_event::Tick, hover_delay_event::Cancel, hover_delay_event::Reset>;

namespace hover_delay_outcome {
struct Nothing {};
struct Wake {
  double time = 0;
};
struct Changed {
  bool on = false;
};
}  // namespace hover_delay_outcome

using HoverDelayOutcome =
    std::variant<hover_delay_outcome::Nothing, hover_delay_outcome::Wake, hover_delay_outcome::Changed>;

// Steps the key's machine with one event.
HoverDelayOutcome hover_delay_step(HoverDelayTable& table, std::string_view key, const HoverDelayEvent& event);

// Every key of the table, in table order.
std::vector<std::string> hover_delay_keys(const HoverDelayTable& table);

// Whether some entry is waiting (not on), so that a turn has to tick the table.
bool hover_delay_waiting(const HoverDelayTable& table);

}  // namespace zarn
