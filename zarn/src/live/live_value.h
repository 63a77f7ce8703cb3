#pragma once
// Live values: shared values that code outside the turn updates from any thread and that the
// windows read once per change. The payload and the subscriber list sit behind a mutex; the
// version is read without it, so an unchanged value costs one atomic load per frame.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zarn {

// What a window registers with a live value: woken with its own value after every change.
struct LiveSubscriber {
  std::function<void(uint64_t value)> wake;
};

struct LivePayload {
  std::shared_ptr<const void> ref;
  uint64_t word = 0;
};

struct LiveValue {
  std::mutex lock;
  LivePayload payload;
  std::atomic<uint64_t> version{0};
  uint8_t flags = 0;  // set when made; kLiveTimeDriven: its reader writes it with its time
  std::vector<std::pair<std::weak_ptr<LiveSubscriber>, uint64_t>> subscribers;
};

// The reader's own cache: the last version it saw.
struct LiveReadCache {
  std::optional<uint64_t> version;
};

// Registers `subscriber` (once) and answers the value stored for it; drops gone subscribers.
uint64_t live_value_subscribe(LiveValue& live, const std::shared_ptr<LiveSubscriber>& subscriber, uint64_t value);

// The payload when it changed since the cache last saw it, else nothing (without locking).
std::optional<LivePayload> live_value_get(LiveValue& live, LiveReadCache& cache);

// Replaces the payload, moves the version and wakes the subscribers (outside the lock).
void live_value_set(LiveValue& live, LivePayload payload);

}  // namespace zarn
