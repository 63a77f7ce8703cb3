#pragma once
// What start-up alone needed (driver compiles on workers, font discovery, the first layout's
// scratch) is freed by the time a window first rests, but the allocator keeps those pages: the
// first rest hands them back to the system, once per process.
namespace zarn {

void start_up_memory_release();

}  // namespace zarn
