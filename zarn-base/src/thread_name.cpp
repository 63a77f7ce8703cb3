#include "zarn-base/src/thread_name.h"

#include <pthread.h>

namespace zarn {

std::string thread_name_fit(std::string_view name) {
  if (name.size() <= kThreadNameMax) return std::string(name);
  size_t cut = kThreadNameMax;
  // Never split a UTF-8 sequence: back off over continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

void set_current_thread_name(std::string_view name) {
  std::string fitted = thread_name_fit(name);
  pthread_setname_np(pthread_self(), fitted.c_str());
}

}  // namespace zarn
