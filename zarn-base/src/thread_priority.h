#pragma once
// Lowers the calling thread's priority. Linux keeps a nice value per thread, and a thread or
// process it starts takes that value.

namespace zarn {

// Adds `by` to the thread's nice value, at most 19; a refusal leaves the thread as it was.
void lower_current_thread_priority(int by);

}  // namespace zarn
