#pragma once
// Threads for requests: each piece of work gets a thread no other work is running on, taken
// from those an earlier request left idle where there is one. An idle thread's allocator heap
// still owns the answers it read; a thread that ends leaves that memory to be taken over by
// whichever thread reclaims it, and a long-lived one that never allocates again keeps it.
#include <functional>

namespace vantorell {

// Starts `work` at once on an idle kept thread or on a new one. Throws std::system_error when
// no thread can be made. What `work` holds is released when it returns, before its thread
// waits for more.
void run_on_own_thread(std::function<void()> work);

}  // namespace vantorell
