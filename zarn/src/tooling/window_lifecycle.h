#pragma once
// Where an application window is in its life, the same for a native window and a tool run's.
#include <cstdint>

namespace zarn {

enum class WindowLifecycle : uint8_t { Unopened = 0, Shown = 1, Hidden = 2, Closed = 3 };

// A process-wide count, taken each time a window hides: the window hidden last has the largest.
uint64_t next_hidden_generation();

}  // namespace zarn
