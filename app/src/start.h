#pragma once
// The real run's start callback: everything that needs the outside world, started once before
// the first controller turn.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/src/daemon/events.h"
#include "app/src/state.h"
#include "app/src/update/updater.h"
#include "zarn/src/app/update_queue.h"

namespace vantorell {

inline constexpr std::chrono::seconds kTickerInterval{15};

// The real defaults, which tests shorten or leave out.
struct BackgroundOptions {
  std::optional<EventsConfig> events;  // none: the events thread's own defaults
  bool ticker = true;
  std::optional<UpdaterConfig> updater;  // none: the product's site and release key
  // Runs on the image worker once the wordmark has its outcome; none: the waker is called.
  std::function<void()> wordmark_ready;
};

// Loads the wordmark, refreshes the autostart entry, creates the message channel, starts the updater (unless
// updates are off), the events thread and the ticker that wakes the loop every 15 seconds,
// and makes `services` present.
void start_background_services(AppState& state, std::shared_ptr<const zarn::Waker> waker,
                               const BackgroundOptions& options = {});

}  // namespace vantorell
