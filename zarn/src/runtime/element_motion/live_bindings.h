#pragma once
// The live latch: once per frame it reads the live values bound to element properties and, where
// one changed, writes it into the element's retained style and moves the property: a jump, a
// spring with the binding's own spring, or a pulse through a passing value, as the write asked.
// The latch runs while its state is active, or when forced by a wake from another thread; it
// falls idle after a run in which nothing is still interpolating.
#include <array>
#include <cstdint>
#include <span>

#include "zarn/src/el/props.h"

namespace zarn {

struct LiveLatch;
struct ElementRecord;

// The latch state of the runtime (`LiveLatch::mode`).
namespace latch_state {
inline constexpr uint8_t kOff = 0;
inline constexpr uint8_t kIdle = 1;
inline constexpr uint8_t kActive = 2;
inline constexpr uint8_t kRunning = 3;
}  // namespace latch_state

enum class LatchKind : int8_t { Unchanged = -1, Jump = 0, Animate = 1, Pulse = 2 };

struct LatchOutcome {
  LatchKind kind = LatchKind::Unchanged;
  double hold = 0;                // seconds the pulse value holds
  std::array<float, 4> start{};   // the pulse value for a pulse, else the new value
  std::array<float, 4> value{};
  bool interpolating = false;     // the value still moves: frames must keep coming
};

// Reads the binding's value at frame time `now` and remembers what it answers.
LatchOutcome live_binding_sample(LiveBinding& b, double now);

// One latch run over the window's elements at frame time `now`; true while some value still
// interpolates.
bool live_latch_apply(LiveLatch& latch, motion::MotionScene& scene, std::span<ElementRecord> elements, double now,
                      bool force);

// A commit's new record takes over what the element's bindings last latched, for every binding
// of the same value and property; a binding seen for the first time jumps to its value.
void live_bindings_carry(ElementRecord& now, const ElementRecord& before);

// After a commit's element pass, for an element that survived with bindings: the colours its
// matched bindings latched into the retained record pass to the new record, so that a rebuild
// does not snap them back to the built ones; a binding the new record dropped gives back its
// effect (offset to (0, 0), scale to 1, no trim).
void live_bindings_survive(motion::MotionScene& scene, ElementRecord& now, const ElementRecord& before);

}  // namespace zarn
