/*
 * Carries events from any thread to the loop through one locked queue, shared by all copies of a
 * proxy; closing it drops what is queued and refuses later sends.
 */
#include "zarn/src/window/loop_proxy.h"

#include <utility>

namespace zarn {

bool wake_kind_is_per_app(WakeKind kind) {
  return kind != WakeKind::Present && kind != WakeKind::Quit && kind != WakeKind::Tick;
}

bool LoopProxy::send(WakeEvent event) const {
  if (!channel) return false;
  std::function<void()> wake;
  {
    std::lock_guard guard(channel->lock);
    if (channel->closed) return false;
    channel->events.push_back(event);
    // Copied while locked, after the event is queued, so that the woken loop finds it.
    wake = channel->wake;
  }
  // Outside the lock: the wake may take the loop's own locks.
  if (wake) wake();
  return true;
}

LoopProxy loop_proxy_new(std::function<void()> wake) {
  auto channel = std::make_shared<LoopChannel>();
  channel->wake = std::move(wake);
  return LoopProxy{channel};
}

std::deque<WakeEvent> loop_proxy_take(const LoopProxy& proxy) {
  // Unlike send, this needs a proxy that has a channel.
  std::lock_guard guard(proxy.channel->lock);
  return std::exchange(proxy.channel->events, {});
}

void loop_proxy_close(const LoopProxy& proxy) {
  std::lock_guard guard(proxy.channel->lock);
  proxy.channel->closed = true;
  proxy.channel->events.clear();
}

}  // namespace zarn
