#pragma once
// The process's allocator: mimalloc where the build links it (its per-thread pages of one block
// size serve the many small blocks each commit makes and frees for less than glibc's bins), else
// glibc's.
namespace zarn {

// Hands the pages the allocator holds free back to the system. Called on the main thread: with
// mimalloc that reaches its own heap and those of threads that have ended, not the heaps of
// other live threads; glibc's trim reaches every arena.
void allocator_release_free_pages();

}  // namespace zarn
