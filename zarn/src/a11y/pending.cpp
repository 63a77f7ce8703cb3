/*
 * Passes the bridge's callbacks to the UI thread: each one edits the shared record under its lock,
 * then wakes the loop, and a11y_pending_take empties the record in one step.
 */
#include "zarn/src/a11y/pending.h"

#include <utility>

namespace zarn {
namespace {

template <class F>
void change(A11yPending& p, F&& f) {
  {
    std::lock_guard guard(p.lock);
    f();
  }
  // Woken after the lock is released, so the UI thread never waits on the bridge.
  if (p.wake) p.wake();
}

}  // namespace

std::string_view a11y_bridge_action_name(A11yBridgeAction a) {
  switch (a) {
#define ZARN_A11Y_BRIDGE_NAME(e) \
  case A11yBridgeAction::e: return #e;
    ZARN_A11Y_BRIDGE_ACTIONS(ZARN_A11Y_BRIDGE_NAME)
#undef ZARN_A11Y_BRIDGE_NAME
  }
  return "Click";
}

void a11y_bridge_activated(A11yPending& p) {
  change(p, [&] { p.activation = kA11yActivated; });
}

void a11y_bridge_deactivated(A11yPending& p) {
  change(p, [&] { p.activation = kA11yDeactivated; });
}

void a11y_bridge_request(A11yPending& p, A11yBridgeRequest r) {
  change(p, [&] { p.requests.push_back(std::move(r)); });
}

A11yTaken a11y_pending_take(A11yPending& p) {
  A11yTaken t;
  std::lock_guard guard(p.lock);
  // Swapping with an empty vector keeps the locked section short and leaves the record ready for
  // new requests.
  std::swap(t.requests, p.requests);
  t.activation = std::exchange(p.activation, kA11yNoChange);
  return t;
}

}  // namespace zarn
