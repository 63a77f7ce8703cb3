#include "zarn/src/a11y/atspi/adapter.h"

#include <chrono>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "zarn-base/src/log.h"
#include "zarn/src/a11y/atspi/server.h"
#include "zarn/src/a11y/tree_update.h"
#include "zarn/src/platform/bus_executor.h"

namespace zarn {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 5s;
constexpr size_t kBridgeStack = size_t{2} << 20;

// The address of the accessibility bus, as the session bus's launcher hands it out.
Result<std::string> accessibility_bus_address() {
  const BusDeadline deadline = std::chrono::steady_clock::now() + kStartLimit;
  auto session = bus_connect_session(deadline);
  if (!session) return error(session.error());
  std::string address;
  bool running = false;
  Status asked = bus_call_within(**session, deadline, [&] {
    // Only a launcher the desktop already runs: asking the name would start one otherwise.
    auto driver = sdbus::createProxy(**session, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    driver->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(std::string("org.a11y.Bus")).storeResultsTo(running);
    if (!running) return;
    auto launcher = sdbus::createProxy(**session, "org.a11y.Bus", "/org/a11y/bus");
    launcher->callMethod("GetAddress").onInterface("org.a11y.Bus").storeResultsTo(address);
  });
  if (!asked) return error(asked.error());
  if (!running) return error("no accessibility bus runs on the session bus");
  if (address.empty()) return error("the accessibility bus has no address");
  return address;
}

void bridge_run(const std::string& app_name, const std::shared_ptr<A11yPending>& pending,
                PollReceiver<A11yAdapterCommand>& commands) {
  Result<std::string> address = accessibility_bus_address();
  if (!address) {
    if (a11y_log_on()) log("a11y " + app_name + ": no accessibility bus: " + address.error());
    return;
  }
  std::unique_ptr<sdbus::IConnection> bus;
  try {
    bus = sdbus::createSessionBusConnectionWithAddress(*address);
  } catch (const sdbus::Error& e) {
    if (a11y_log_on()) log("a11y " + app_name + ": no accessibility bus: " + bus_error_text(e));
    return;
  }
  AtspiServer server(*bus, app_name, pending);
  if (Status embedded = server.embed(); !embedded) {
    if (a11y_log_on()) log("a11y " + app_name + ": the registry refused the application: " + embedded.error());
    return;
  }
  a11y_bridge_activated(*pending);
  const BusServeEnd end = bus_serve(*bus, commands, [&](A11yAdapterCommand c) {
    try {
      std::visit(
          [&](auto& cmd) {
            using C = std::decay_t<decltype(cmd)>;
            if constexpr (std::is_same_v<C, A11yTreeUpdate>)
              server.apply(std::move(cmd));
            else if constexpr (std::is_same_v<C, A11yAdapterCommand::Place>)
              server.place(cmd.inner, cmd.scale);
            else
              server.window_focus(cmd.focused);
          },
          c.v);
    } catch (...) {
      // A signal that could not go out is not worth the bridge.
    }
  });
  if (end == BusServeEnd::ConnectionLost) a11y_bridge_deactivated(*pending);
}

}  // namespace

A11yAdapter::~A11yAdapter() {
  commands.reset();
  if (thread) thread->join();
}

void A11yAdapter::update(A11yTreeUpdate u) {
  if (commands) commands->send(A11yAdapterCommand{std::move(u)});
}

void A11yAdapter::window_place(std::array<int32_t, 4> inner, float scale) {
  if (commands) commands->send(A11yAdapterCommand{A11yAdapterCommand::Place{inner, scale}});
}

void A11yAdapter::window_focus(bool focused) {
  if (commands) commands->send(A11yAdapterCommand{A11yAdapterCommand::Focus{focused}});
}

Result<A11yAdapter> a11y_adapter_start(std::string app_name, std::shared_ptr<A11yPending> pending) {
  auto channel = poll_channel<A11yAdapterCommand>();
  if (!channel) return error(channel.error());
  auto receiver = std::make_shared<PollReceiver<A11yAdapterCommand>>(std::move(channel->receiver));
  auto thread = os_thread_start("zarn-a11y", kBridgeStack, [app_name = std::move(app_name), pending, receiver] {
    try {
      bridge_run(app_name, pending, *receiver);
    } catch (...) {
      // The bridge ends; the window goes on without it.
    }
  });
  if (!thread) return error(thread.error());
  A11yAdapter a;
  a.commands.emplace(std::move(channel->sender));
  a.thread.emplace(std::move(*thread));
  return a;
}

}  // namespace zarn
