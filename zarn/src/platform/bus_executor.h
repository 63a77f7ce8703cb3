#pragma once
// The executor every D-Bus service of ours runs on its own thread: one sdbus-c++ connection,
// served by one single-threaded loop that also takes the service's commands from a poll
// channel. Method calls, signals, replies and the bus's own timers run inside the loop, one at
// a time; nothing here ever runs on the UI thread.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include <sdbus-c++/sdbus-c++.h>

#include "zarn-base/src/poll_channel.h"
#include "zarn-base/src/result.h"

namespace zarn {

using BusDeadline = std::chrono::steady_clock::time_point;

inline constexpr const char* kBusTimedOut = "session bus timed out";

// The text of a bus failure as a caller passes it on.
std::string bus_error_text(const sdbus::Error& e);

// Connects to the session bus at the address the D-Bus rules give (DBUS_SESSION_BUS_ADDRESS,
// else the user's runtime directory) and completes the handshake, or fails with kBusTimedOut
// at the deadline. The library's handshake cannot be interrupted, so it runs on a helper
// thread that, after a time-out, finishes on its own and drops what it got.
Result<std::unique_ptr<sdbus::IConnection>> bus_connect_session(BusDeadline deadline);

// Runs a blocking call on the connection with its method-call time-out cut to what is left
// before the deadline; a time-out reads as kBusTimedOut, other failures as their text.
Status bus_call_within(sdbus::IConnection& bus, BusDeadline deadline, const std::function<void()>& call);

// Runs a method handler's body so that only sdbus::Error leaves it, which the object server
// turns into an error reply: anything else thrown through the bus library ends the process.
template <class F>
decltype(auto) bus_guard(F&& body) {
  try {
    return body();
  } catch (const sdbus::Error&) {
    throw;
  } catch (const std::exception& e) {
    throw sdbus::Error("org.freedesktop.DBus.Error.Failed", e.what());
  } catch (...) {
    throw sdbus::Error("org.freedesktop.DBus.Error.Failed", "the handler failed");
  }
}

namespace bus_detail {
// Waits until the connection or the inbox descriptor has something, or a bus timer is due;
// false when the connection is gone.
bool wait(sdbus::IConnection& bus, int inbox_fd);
// One step of the connection's work: whether there may be more, or none when it is gone.
std::optional<bool> process_one(sdbus::IConnection& bus);
}  // namespace bus_detail

enum class BusServeEnd { InboxEnded, ConnectionLost, Stopped };

// Serves the connection and hands the inbox's items to `on_item` one at a time, in sending
// order. When both have work, which goes first is chosen at random each time, so neither
// starves the other. Returns once the inbox has ended and been emptied, the connection is gone,
// or `stop` holds after a step (a handler the loop ran set it).
template <class T, class F>
BusServeEnd bus_serve_until(sdbus::IConnection& bus, PollReceiver<T>& inbox, const bool& stop, F&& on_item) {
  std::minstd_rand coin(std::random_device{}());
  bool bus_busy = true;  // sd-bus may hold work already read from the socket
  for (;;) {
    if (stop) return BusServeEnd::Stopped;
    PollChannelState inbox_state = inbox.state();
    if (inbox_state == PollChannelState::Ended) return BusServeEnd::InboxEnded;
    const bool inbox_ready = inbox_state == PollChannelState::Ready;
    if (!bus_busy && !inbox_ready) {
      if (!bus_detail::wait(bus, inbox.fd())) return BusServeEnd::ConnectionLost;
      inbox.clear_wake();
      bus_busy = true;
      continue;
    }
    if (bus_busy && (!inbox_ready || (coin() & 1))) {
      auto more = bus_detail::process_one(bus);
      if (!more) return BusServeEnd::ConnectionLost;
      bus_busy = *more;
    } else if (auto item = inbox.take()) {
      on_item(std::move(*item));
    }
  }
}

// bus_serve_until without a stop: until the inbox ends or the connection goes.
template <class T, class F>
BusServeEnd bus_serve(sdbus::IConnection& bus, PollReceiver<T>& inbox, F&& on_item) {
  static constexpr bool kNever = false;
  return bus_serve_until(bus, inbox, kNever, std::forward<F>(on_item));
}

}  // namespace zarn
