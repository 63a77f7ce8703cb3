#pragma once
// The real run's start callback: everything that needs the outside world, started once before
// the first controller turn.
#include <chrono>
#include <memory>
#include <optional>

#include "app/src/daemon/events.h"
#include "app/src/state.h"
#include "zarn/src/app/update_queue.h"

namespace vantorell {

inline constexpr std::chrono::seconds kTickerInterval{15};

// The real defaults, which tests shorten or leave out.
struct BackgroundOptions {
  std::optional<EventsConfig> events;  // none: the events thread's own defaults
  bool ticker = true;
};

// Refreshes the autostart entry, creates the message channel, starts the events thread and
// the ticker that wakes the loop every 15 seconds, and makes `services` present.
void start_background_services(AppState& state, std::shared_ptr<const zarn::Waker> waker,
                               const BackgroundOptions& options = {});

}  // namespace vantorell
