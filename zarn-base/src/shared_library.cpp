/*
 * Wraps dlopen and dlsym: a failed load becomes an Error text, a failed lookup a null pointer.
 */
#include "zarn-base/src/shared_library.h"

#include <dlfcn.h>

namespace zarn {

Result<SharedLibrary> shared_library_open(const char* soname) {
  void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    // dlerror forgets its message once read, so one call is kept and tested.
    const char* why = dlerror();
    return error(std::string("couldn't load ") + soname + (why ? std::string(": ") + why : std::string()));
  }
  return SharedLibrary{h};
}

void* shared_library_symbol(const SharedLibrary& lib, const char* name) {
  if (!lib.handle) return nullptr;
  return dlsym(lib.handle, name);
}

}  // namespace zarn
