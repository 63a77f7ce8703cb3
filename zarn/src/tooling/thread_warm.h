#pragma once
// The calling thread's own objects that a frame's build and paint first use, set up ahead.

namespace zarn {

// A thread object with a destructor registers it with the thread's exit on first use, which
// takes the dynamic loader's lock: called before a library load starts beside the frame, the
// frame's build never waits for that load to end.
void warm_thread_locals();

}  // namespace zarn
