#pragma once
// A host's before/after pair: two callbacks the application gives that run around the body of
// every host operation that does work (not around the queries: the next wake-up, window
// ownership, closed, hide, keeps-alive, key and window state). An operation that runs inside
// another one's pair runs without its own.
#include <functional>

#include "zarn/src/window/app_host.h"

namespace zarn {

struct HostHooks {
  std::function<void()> before;
  std::function<void()> after;
};

// The host with its working operations wrapped; without either callback it is returned as it is.
AppHost host_hooks_wrap(AppHost host, HostHooks hooks);

}  // namespace zarn
