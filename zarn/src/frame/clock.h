#pragma once
// The frame clock: turns the wall clock into the time advance of each frame turn.
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

namespace zarn::frame {

using Instant = std::chrono::steady_clock::time_point;

struct FrameClock {
  Instant last_tick;
  std::vector<uint64_t> records;  // what the turns produced, for the tooling
};

struct FrameAdvance {
  double rest = 0;
  double step = 1.0 / 120.0;
};

// Moves the clock to `now` and splits the time elapsed since its last tick as `frame_portions`
// does: with realtime the elapsed time capped at 0.25 s, at most 1/120 s of it as the step;
// without, one fixed step.
FrameAdvance frame_clock_advance(FrameClock& clock, Instant now, bool realtime);

// One tick: the runtime's turn runs with the advance. Runtime provides `realtime` (bool),
// `last_tick` (Instant), `frame_turn(rest, step)` returning (result, seconds) and
// `take_turn_records()` returning the 64-bit records of the turn.
template <class Runtime>
auto frame_clock_tick(FrameClock& clock, Runtime& runtime, Instant now, bool realtime) {
  FrameAdvance a = frame_clock_advance(clock, now, realtime || runtime.realtime);
  runtime.last_tick = now;
  auto turn = runtime.frame_turn(a.rest, a.step);
  std::vector<uint64_t> produced = runtime.take_turn_records();
  clock.records.insert(clock.records.end(), produced.begin(), produced.end());
  return std::make_pair(std::move(turn.first), a.rest + a.step);
}

}  // namespace zarn::frame
