#pragma once
// A system library opened by its soname on first use, for libraries that only rarely used
// paths need: linking them would make every start-up load and relocate their whole chains.
#include <string>

#include "zarn-base/src/result.h"

namespace zarn {

struct SharedLibrary {
  void* handle = nullptr;
};

// Opens `soname` (RTLD_NOW | RTLD_LOCAL) through the system's search path; never unloaded.
Result<SharedLibrary> shared_library_open(const char* soname);

// A symbol of the library or of the libraries it depends on; null when none has it.
void* shared_library_symbol(const SharedLibrary& lib, const char* name);

// Fills `out` with the symbol's address; false (and `missing` names it) when absent.
template <class F>
bool shared_library_bind(const SharedLibrary& lib, const char* name, F& out, std::string& missing) {
  out = reinterpret_cast<F>(shared_library_symbol(lib, name));
  if (!out && missing.empty()) missing = name;
  return out != nullptr;
}

}  // namespace zarn
