/*
 * Puts deadlines around session bus work that could block. Connecting runs on a detached thread
 * that hands its result over through a shared slot, while calls run on the caller's thread with
 * the remaining time as their timeout. Exceptions from the bus library become error values. The
 * bus_detail pair serves a loop that waits on the bus and an inbox descriptor together.
 */
#include "zarn/src/platform/bus_executor.h"

#include <poll.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace zarn {
namespace {

struct ConnectSlot {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  // Set by the waiter on time-out, under the same mutex as done, so the connection is either
  // handed over or dropped by the thread, never both.
  bool abandoned = false;
  std::unique_ptr<sdbus::IConnection> connection;
  std::string error;
};

void connect_into(const std::shared_ptr<ConnectSlot>& slot) {
  std::unique_ptr<sdbus::IConnection> connection;
  std::string failure;
  try {
    connection = sdbus::createSessionBusConnection();
  } catch (const sdbus::Error& e) {
    failure = bus_error_text(e);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::unique_lock lock(slot->mu);
  if (slot->abandoned) {
    lock.unlock();
    return;  // nobody waits any more: the connection closes here
  }
  slot->connection = std::move(connection);
  slot->error = std::move(failure);
  slot->done = true;
  slot->cv.notify_all();
}

bool is_time_out(const sdbus::Error& e) {
  const std::string& n = e.getName();
  return n == "org.freedesktop.DBus.Error.Timeout" || n == "org.freedesktop.DBus.Error.NoReply" ||
         n == "System.Error.ETIMEDOUT";
}

}  // namespace

std::string bus_error_text(const sdbus::Error& e) { return e.getMessage().empty() ? e.getName() : e.getMessage(); }

Result<std::unique_ptr<sdbus::IConnection>> bus_connect_session(BusDeadline deadline) {
  // With neither place to find the bus, the library refuses at once, and its refusal throws
  // through every frame here: the unwinder's tables and the library's code would stay in
  // memory for nothing. Its own words for the refusal.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !std::getenv("XDG_RUNTIME_DIR"))
    return error(std::string("Failed to open bus (") + std::strerror(ENOMEDIUM) + ")");
  // Owned by both sides: after a time-out the thread may still lock the slot when the waiter has
  // already returned.
  auto slot = std::make_shared<ConnectSlot>();
  try {
    std::thread([slot] { connect_into(slot); }).detach();
  } catch (const std::system_error& e) {
    return error(e.what());
  }
  std::unique_lock lock(slot->mu);
  if (!slot->cv.wait_until(lock, deadline, [&] { return slot->done; })) {
    slot->abandoned = true;
    return error(kBusTimedOut);
  }
  if (!slot->connection) return error(slot->error.empty() ? "no session bus" : slot->error);
  return std::move(slot->connection);
}

Status bus_call_within(sdbus::IConnection& bus, BusDeadline deadline, const std::function<void()>& call) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
  // Less than a microsecond left truncates to 0 and counts as timed out, so the call is not made.
  if (left.count() <= 0) return error(kBusTimedOut);
  try {
    const uint64_t before = bus.getMethodCallTimeout();
    bus.setMethodCallTimeout(left);
    call();
    bus.setMethodCallTimeout(before);
  } catch (const sdbus::Error& e) {
    // Past the deadline, an sdbus error is reported as a time-out whatever its name.
    if (is_time_out(e) || std::chrono::steady_clock::now() >= deadline) return error(kBusTimedOut);
    return error(bus_error_text(e));
  } catch (const std::exception& e) {
    return error(e.what());
  }
  return {};
}

namespace bus_detail {

// True means go on and process, not that something arrived: a poll time-out and an interrupting
// signal return true as well. False means that getting the poll data or the poll itself failed.
bool wait(sdbus::IConnection& bus, int inbox_fd) {
  sdbus::IConnection::PollData data{};
  try {
    data = bus.getEventLoopPollData();
  } catch (...) {
    return false;
  }
  pollfd fds[2] = {{data.fd, data.events, 0}, {inbox_fd, POLLIN, 0}};
  if (::poll(fds, 2, data.getPollTimeout()) < 0 && errno != EINTR) return false;
  return true;
}

// An empty result means the library threw; otherwise the value is the library's own answer.
std::optional<bool> process_one(sdbus::IConnection& bus) {
  try {
    return bus.processPendingRequest();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace bus_detail

}  // namespace zarn
