#pragma once
// The runtime's registrations with the live values its elements show: every live source of an
// element that is on the scene gets one registration, which raises the live latch's shared flag
// whenever another thread changes the value; sources no element shows any more lose theirs. The
// clock-driven values are handed the runtime's time. Commits and frames that drop elements keep
// the registrations in step with the table.
#include <cstdint>
#include <memory>
#include <vector>

namespace zarn {

struct LiveValue;
struct LiveSubscriber;
struct FrameView;

// A live value flagged so is written by its reader, with the reader's time, every tick.
inline constexpr uint8_t kLiveTimeDriven = 0x01;

struct LiveSubscription {
  std::shared_ptr<LiveValue> source;
  std::shared_ptr<LiveSubscriber> subscriber;  // released with the subscription
  bool seen = false;
};

struct LiveRegistry {
  std::vector<LiveSubscription> subscriptions;
  // Handed, with the time, to the clock-driven values.
  std::shared_ptr<const void> context;
};

// Answers the latch's new mode: 0 while no shared flag is installed (and nothing else is
// done then but the clock-driven values), else 1 without live content, 2 with it.
uint8_t tick_live_values(const FrameView& view);

// After the frame dropped elements: the tick, with a mode that can fall but never rise, so only
// a commit starts live tracking.
void live_values_after_drop(const FrameView& view);

}  // namespace zarn
