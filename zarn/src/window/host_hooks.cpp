/*
 * Wraps a host's operations so that the application's two callbacks run around the outermost one.
 * All wrapped operations share a single scope, whose flag tells a nested call that a pair is
 * already running.
 */
#include "zarn/src/window/host_hooks.h"

#include <memory>
#include <utility>

namespace zarn {
namespace {

struct Scope {
  HostHooks hooks;
  bool inside = false;
};

// Runs `body` inside the pair unless a pair is already running.
template <class R, class... A>
std::function<R(A...)> hooked(std::shared_ptr<Scope> scope, std::function<R(A...)> body) {
  // An empty operation stays empty, so a caller testing for it still sees none.
  if (!body) return body;
  return [scope = std::move(scope), body = std::move(body)](A... args) -> R {
    if (scope->inside) return body(args...);
    // Set before the first callback, so a host operation called from either callback runs without
    // a pair of its own.
    scope->inside = true;
    // The destructor runs the closing callback once the body's result is made, also when the body
    // throws, and only then clears the flag.
    struct Leave {
      Scope& s;
      ~Leave() {
        if (s.hooks.after) s.hooks.after();
        s.inside = false;
      }
    };
    if (scope->hooks.before) scope->hooks.before();
    Leave leave{*scope};
    return body(args...);
  };
}

}  // namespace

AppHost host_hooks_wrap(AppHost host, HostHooks hooks) {
  if (!hooks.before && !hooks.after) return host;
  auto scope = std::make_shared<Scope>();
  scope->hooks = std::move(hooks);
  host.tick = hooked(scope, std::move(host.tick));
  host.open = hooked(scope, std::move(host.open));
  host.wake_event = hooked(scope, std::move(host.wake_event));
  host.window_event = hooked(scope, std::move(host.window_event));
  host.about_to_wait = hooked(scope, std::move(host.about_to_wait));
  host.request_deferred_redraw = hooked(scope, std::move(host.request_deferred_redraw));
  host.close = hooked(scope, std::move(host.close));
  host.run_quit_hook = hooked(scope, std::move(host.run_quit_hook));
  host.shutdown = hooked(scope, std::move(host.shutdown));
  host.activate = hooked(scope, std::move(host.activate));
  host.rendezvous_poll = hooked(scope, std::move(host.rendezvous_poll));
  host.present = hooked(scope, std::move(host.present));
  return host;
}

}  // namespace zarn
