/*
 * Builds an immutable motion record for each kind of write and publishes it as the payload of a
 * live value, tagged with a word that readers check before casting it back.
 */
#include "zarn/src/live/live_motion.h"

#include <cmath>
#include <utility>

namespace zarn {

void live_motion_write(LiveValue& live, LiveMotion m) {
  live_value_set(live, LivePayload{std::make_shared<const LiveMotion>(std::move(m)), kLiveMotionWord});
}

std::shared_ptr<const LiveMotion> live_motion_of(const LivePayload& payload) {
  // The payload's pointer is untyped, so the word must match before the cast.
  if (payload.word != kLiveMotionWord || !payload.ref) return nullptr;
  return std::static_pointer_cast<const LiveMotion>(payload.ref);
}

void live_animate(LiveValue& live, std::array<float, 4> value) {
  LiveMotion m;
  m.value = value;
  live_motion_write(live, m);
}

void live_set(LiveValue& live, std::array<float, 4> value) {
  LiveMotion m;
  m.value = value;
  m.write = LiveWrite::Set;
  live_motion_write(live, m);
}

void live_pulse(LiveValue& live, std::array<float, 4> pulse, double hold_s, std::array<float, 4> value) {
  LiveMotion m;
  m.value = value;
  m.write = LiveWrite::Pulse;
  m.pulse = pulse;
  // A negative or unknown hold is no hold; the return still comes a moment later.
  const double ns = std::isfinite(hold_s) && hold_s > 0 ? hold_s * 1e9 : 0.0;
  // The limit lies just under 2^64, about 1.845e19, so the cast stays in range. A hold of 0.25 s
  // becomes 250000000.
  m.hold_ns = ns >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(ns);
  live_motion_write(live, m);
}

void live_interpolate(LiveValue& live, std::array<float, 4> from, std::array<float, 4> to, double duration_s) {
  LiveMotion m;
  m.value = to;
  // Setting `from` is what marks an interpolation; `write` stays Animate.
  m.from = from;
  m.duration = duration_s;
  live_motion_write(live, m);
}

}  // namespace zarn
