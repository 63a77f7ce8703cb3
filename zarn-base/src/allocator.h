#pragma once
// The process's allocator: mimalloc where the build links it (it keeps freed blocks in pages of
// its own, so large tables rebuilt every commit come back from memory already mapped), else
// glibc's.
namespace zarn {

// Hands the pages the allocator holds free back to the system, every thread's.
void allocator_release_free_pages();

}  // namespace zarn
