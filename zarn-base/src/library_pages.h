#pragma once
// The pages of shared objects that a one-off task loaded and that can't be unloaded (GIO, for one
// desktop setting): once the task is done, their code and constants need not stay mapped in
// this process. The pages stay in the system's page cache, and the kernel maps each back as it
// is read again; writable and relocated pages always stay.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarn {

// The objects loaded now, by load address.
struct LoadedObjects {
  std::vector<uintptr_t> bases;
};

LoadedObjects loaded_objects();

// Drops this process's mappings of the read-only pages of `library` (a handle dlopen gave) and
// of the objects it needs that were loaded since `before`: what other threads loaded meanwhile
// stays. Returns the bytes of address range handed back.
size_t library_pages_release(void* library, const LoadedObjects& before);

}  // namespace zarn
