#pragma once
// States, statuses and background links for the application's tests.
#include <chrono>
#include <filesystem>

#include "app/src/controller.h"
#include "app/src/state.h"
#include "app/tests/daemon_test_support.h"

namespace vantorell_test {

using vantorell::AppState;
using vantorell::DaemonMessage;
using vantorell::Status;
using vantorell::StatusState;

inline Status make_status(StatusState state, bool machine = true) {
  Status s;
  s.state = state;
  s.daemonVersion = "0.7.0";
  if (machine) s.machine = vantorell::Machine{"m1", "studio", "wks_1", "https://app.vantorell.com", {}};
  return s;
}

inline DaemonMessage status_message(Status s, std::optional<vantorell::Op> reply_to = std::nullopt) {
  return DaemonMessage{DaemonMessage::Status{std::move(s), reply_to}};
}

inline AppState connected_state(Status s) {
  AppState st = vantorell::new_app_state(1'000'000);
  st.phase = vantorell::ConnectionPhase{vantorell::ConnectionPhase::Connected{std::move(s)}};
  return st;
}

// Services whose channel the test feeds, with a control socket nobody serves.
struct FakeServices {
  vantorell::Sender<DaemonMessage> sender;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  FakeServices(AppState& state, const fs::path& state_dir) {
    auto [tx, rx] = vantorell::make_channel<DaemonMessage>();
    sender = tx;
    state.services = vantorell::Services{vantorell::make_daemon_client(tx, state_dir, [] {}), std::move(rx), state_dir,
                                         start, nullptr};
  }
  void send(DaemonMessage m) { sender.send(std::move(m)); }
};

// A turn at a given moment after the services started, and a given wall clock.
inline bool turn_at(AppState& state, zarn::TurnEffects& requests, std::chrono::steady_clock::time_point now,
                    uint64_t wall_ms) {
  return vantorell::controller_turn_at(state, requests, vantorell::TurnClock{wall_ms, now});
}

}  // namespace vantorell_test
