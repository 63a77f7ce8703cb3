#pragma once
// What start-up alone needed (driver compiles on workers, font discovery, the first layout's
// scratch) is freed by the time a window first rests, but the allocator keeps those pages: the
// first rest hands them back to the system, once per process.
//
// The driver's own threads compile the code of the first frames' draws and then sleep, and
// keep what they free: from the first frame on the screen until a second has passed, and
// whenever a window rests, freed pages go back at once. A window that draws after that second
// keeps them a moment for reuse, as its frames allocate again.
#include "zarn/src/window/instant.h"

namespace zarn {

// A window presented a frame at `now`.
void window_memory_presented(WindowInstant now);
// A window's frame asked for the next one (drawing), or left it to wait for input (resting).
void window_memory_frame(WindowInstant now, bool resting);

}  // namespace zarn
