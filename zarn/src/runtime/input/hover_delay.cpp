/*
 * Steps a small state machine per key that delays hover enter and leave. A key without an entry is
 * off; an entry waits to turn on, is on, or waits to turn off. The step keeps no timer: it returns
 * a wake-up time, and a later Tick carrying the current time completes the change.
 */
#include "zarn/src/runtime/input/hover_delay.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zarn {
namespace {

using namespace hover_delay_outcome;

// A NaN deadline never comes due.
bool due(double now, double deadline) { return now >= deadline; }

// Both the erase and the push may invalidate references and iterators into the table, so callers
// must not use theirs afterwards. Moving on each state change keeps entries ordered by their
// latest change.
void move_to_end(HoverDelayTable& table, size_t i) {
  HoverDelayEntry e = std::move(table[i]);
  table.erase(table.begin() + std::ptrdiff_t(i));
  table.push_back(std::move(e));
}

}  // namespace

HoverDelayOutcome hover_delay_step(HoverDelayTable& table, std::string_view key, const HoverDelayEvent& event) {
  auto it = std::find_if(table.begin(), table.end(), [&](const HoverDelayEntry& e) { return e.key == key; });
  const auto* update = std::get_if<hover_delay_event::Update>(&event);
  const auto* tick = std::get_if<hover_delay_event::Tick>(&event);
  const bool cancel = std::holds_alternative<hover_delay_event::Cancel>(event);
  const bool reset = std::holds_alternative<hover_delay_event::Reset>(event);

  if (it == table.end()) {
    if (!update || !update->hovered || !update->eligible) return Nothing{};
    // With `now` 10.0 and a delay of 0.5 the deadline is 10.5: a Tick at 10.4 does nothing, one at
    // 10.5 reports the enter. A delay of zero or less turns on at once.
    if (update->enter_delay > 0) {
      const double deadline = update->now + double(update->enter_delay);
      table.push_back({std::string(key), HoverDelayState::WaitingOn, deadline});
      return Wake{deadline};
    }
    table.push_back({std::string(key), HoverDelayState::On, 0});
    return Changed{true};
  }

  const size_t i = size_t(it - table.begin());
  HoverDelayEntry& e = *it;
  switch (e.state) {
    case HoverDelayState::WaitingOn:
      if (update) {
        // Repeated updates keep the first deadline, so moving within the element does not postpone
        // the enter.
        if (update->hovered && update->eligible) return Nothing{};
        table.erase(it);
        return Nothing{};
      }
      if (tick) {
        if (!due(tick->now, e.time)) return Nothing{};
        e.state = HoverDelayState::On;
        move_to_end(table, i);
        return Changed{true};
      }
      table.erase(it);  // cancel or reset: a pending enter goes silently
      return Nothing{};
    case HoverDelayState::On:
      if (update) {
        if (update->hovered) return Nothing{};
        if (update->leave_delay > 0) {
          e.state = HoverDelayState::WaitingOff;
          e.time = update->now + double(update->leave_delay);
          // Copied out because `e` no longer refers to this entry after the move.
          const double deadline = e.time;
          move_to_end(table, i);
          return Wake{deadline};
        }
        table.erase(it);
        return Changed{false};
      }
      if (reset) {
        table.erase(it);
        return Changed{false};
      }
      return Nothing{};  // tick or cancel: once on, only the pointer's leaving turns it off
    case HoverDelayState::WaitingOff:
      if (update) {
        if (!update->hovered) return Nothing{};
        e.state = HoverDelayState::On;  // the old deadline stays in the entry
        move_to_end(table, i);
        // The leave was never reported, so coming back in time reports nothing either.
        return Nothing{};
      }
      if (tick) {
        if (!due(tick->now, e.time)) return Nothing{};
        table.erase(it);
        return Changed{false};
      }
      // A cancel leaves the pending leave running, while a reset reports it at once.
      if (cancel) return Nothing{};
      table.erase(it);
      return Changed{false};
  }
  return Nothing{};
}

std::vector<std::string> hover_delay_keys(const HoverDelayTable& table) {
  std::vector<std::string> keys;
  keys.reserve(table.size());
  for (const HoverDelayEntry& e : table) keys.push_back(e.key);
  return keys;
}

bool hover_delay_waiting(const HoverDelayTable& table) {
  return std::any_of(table.begin(), table.end(), [](const HoverDelayEntry& e) { return e.state != HoverDelayState::On; });
}

}  // namespace zarn
