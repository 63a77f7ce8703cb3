#include "zarn/src/live/live_value.h"

namespace zarn {

namespace {

bool same_owner(const std::weak_ptr<LiveSubscriber>& a, const std::shared_ptr<LiveSubscriber>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

uint64_t live_value_subscribe(LiveValue& live, const std::shared_ptr<LiveSubscriber>& subscriber, uint64_t value) {
  std::lock_guard guard(live.lock);
  std::erase_if(live.subscribers, [](const auto& e) { return e.first.expired(); });
  for (const auto& [weak, stored] : live.subscribers)
    if (same_owner(weak, subscriber)) return stored;
  live.subscribers.emplace_back(subscriber, value);
  return value;
}

std::optional<LivePayload> live_value_get(LiveValue& live, LiveReadCache& cache) {
  const uint64_t seen = live.version.load(std::memory_order_acquire);
  if (cache.version == seen) return std::nullopt;
  std::lock_guard guard(live.lock);
  cache.version = live.version.load(std::memory_order_acquire);
  return live.payload;
}

void live_value_set(LiveValue& live, LivePayload payload) {
  std::vector<std::pair<std::shared_ptr<LiveSubscriber>, uint64_t>> wake;
  {
    // Only moves happen under the lock, so a writer cannot fail half way and leave the value
    // torn: readers always see a whole old or a whole new payload.
    std::lock_guard guard(live.lock);
    std::swap(live.payload, payload);
    live.version.fetch_add(1, std::memory_order_acq_rel);
    wake.reserve(live.subscribers.size());
    for (const auto& [weak, value] : live.subscribers)
      if (auto s = weak.lock()) wake.emplace_back(std::move(s), value);
  }
  for (auto& [s, value] : wake)
    if (s->wake) s->wake(value);
}

}  // namespace zarn
