#pragma once
// Serving control.sock: one thread per connection, subscribers for pushed events, and one
// timer thread for the simulated changes that come later (pairing outcome, terminal start,
// browser set-up).
#include <string>

#include "daemon/src/world.h"

namespace standin {

struct ServeOptions {
  int delay_before_bind_ms = 0;   // a daemon slow to open its socket
  bool refuse_connections = false;  // accepts and closes every connection at once
  bool never_accept = false;        // listens with the smallest queue and never accepts
  int exit_after_subscribed_ms = -1;  // exits that long after the first events subscription
  int idle_timeout_ms = 30000;        // a connection that sends no request line in this time is closed
  std::string request_log;          // every request line appended here (tests only; holds secrets)
};

// Runs until a stop request or a signal ends the process; returns only on a start failure.
int serve(World world, const std::string& state_dir, const ServeOptions& options);

}  // namespace standin
