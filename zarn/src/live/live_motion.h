#pragma once
// The live values that drive element properties: four lanes, how the write was made (animate,
// set at once, pulse through a passing value, interpolate from a start value over a duration),
// kept as the cell's payload so that a writer on any thread replaces it whole.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "zarn/src/live/live_value.h"

namespace zarn {

enum class LiveWrite : uint8_t { Animate = 0, Set = 1, Pulse = 2 };

struct LiveMotion {
  std::array<float, 4> value{};
  LiveWrite write = LiveWrite::Animate;
  // Present while the value moves from this start over `duration` seconds, counted from the
  // frame in which a window first sees the write.
  std::optional<std::array<float, 4>> from;
  double duration = 0;
  std::array<float, 4> pulse{};  // passed through before `value`
  uint64_t hold_ns = 0;          // how long the pulse value holds
};

// The payload word of a motion value: payloads of other kinds are not read as one.
inline constexpr uint64_t kLiveMotionWord = 0x4c4956454d4f5431ull;

void live_motion_write(LiveValue& live, LiveMotion m);
// The motion value a payload holds; nullptr for another kind of payload.
std::shared_ptr<const LiveMotion> live_motion_of(const LivePayload& payload);

// The common writes.
void live_animate(LiveValue& live, std::array<float, 4> value);
void live_set(LiveValue& live, std::array<float, 4> value);
void live_pulse(LiveValue& live, std::array<float, 4> pulse, double hold_s, std::array<float, 4> value);
void live_interpolate(LiveValue& live, std::array<float, 4> from, std::array<float, 4> to, double duration_s);

}  // namespace zarn
