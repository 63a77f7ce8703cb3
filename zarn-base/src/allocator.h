#pragma once
// The process's allocator: mimalloc where the build links it (its per-thread pages of one block
// size serve the many small blocks each commit makes and frees for less than glibc's bins), else
// glibc's.
//
// Where mimalloc serves the process, a program linking these functions also takes its large
// zeroed blocks (calloc) without writing them: their whole pages come fresh from the kernel, so
// a table mostly left zero stays mostly out of memory.
namespace zarn {

// Hands the pages the allocator holds free back to the system. Called on the main thread: with
// mimalloc that reaches its own heap and those of threads that have ended, not the heaps of
// other live threads; glibc's trim reaches every arena.
void allocator_release_free_pages();

// The same for the calling thread's own heap alone, on any thread: a worker about to sleep gives
// back what it freed. Nothing with glibc, whose trim above reaches every arena.
void allocator_release_thread_pages();

// While on, a page freed on any thread goes back to the system as it is freed. Off, mimalloc
// keeps it a moment for reuse and hands it back on that thread's next page operation after the
// moment, which a thread that goes to sleep never makes. glibc's builds have no such setting.
void allocator_return_pages_at_once(bool on);

// From now on the allocator takes large (2 MiB) pages from the system where it can: a working set
// of many megabytes then walks far fewer address translations. It costs resident memory, so
// only a working set that large turns it on, and it stays on. Nothing with glibc.
void allocator_prefer_large_pages();

}  // namespace zarn
