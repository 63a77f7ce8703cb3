#pragma once
// How a headless run's process ends.

namespace zarn {

// Set by a program whose process ends with its headless run: once the run's outputs are
// written, the process ends at once (status 0), leaving the device, the runtime and the
// libraries' own teardown to the OS. A process that runs many (a test) leaves it unset, and a
// run whose teardown is checked (the sanitizers' leak check, a Vulkan layer's count of what
// outlives its device) takes everything apart as before.
void set_headless_run_ends_process();

}  // namespace zarn
