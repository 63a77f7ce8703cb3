#include "zarn/src/a11y/atspi/adapter.h"

#include <chrono>
#include <functional>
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
constexpr const char* kDriver = "org.freedesktop.DBus";
constexpr const char* kLauncherName = "org.a11y.Bus";
constexpr const char* kRegistryName = "org.a11y.atspi.Registry";

// Tells when a bus name changes hands, from the bus driver's own signal: watching never starts
// a service the way a call to the name would.
std::unique_ptr<sdbus::IProxy> watch_name(sdbus::IConnection& bus, const std::string& name,
                                          std::function<void(const std::string& owner)> on_change) {
  auto driver = sdbus::createProxy(bus, kDriver, "/org/freedesktop/DBus");
  driver->uponSignal("NameOwnerChanged")
      .onInterface(kDriver)
      .call([name, on_change = std::move(on_change)](const std::string& n, const std::string&, const std::string& owner) {
        if (n == name) on_change(owner);
      });
  driver->finishRegistration();
  return driver;
}

// The unique name that owns `name`, when one does. Calls go there: one to the name itself
// would start a service when the owner has just gone.
std::optional<std::string> name_owner(sdbus::IConnection& bus, const std::string& name) {
  std::string owner;
  auto driver = sdbus::createProxy(bus, kDriver, "/org/freedesktop/DBus");
  try {
    driver->callMethod("GetNameOwner").onInterface(kDriver).withArguments(name).storeResultsTo(owner);
  } catch (const sdbus::Error& e) {
    if (e.getName() == "org.freedesktop.DBus.Error.NameHasNoOwner") return std::nullopt;
    throw;
  }
  return owner;
}

// The address of the accessibility bus, as the session bus's launcher hands it out.
Result<std::string> accessibility_bus_address(sdbus::IConnection& session) {
  const BusDeadline deadline = std::chrono::steady_clock::now() + kStartLimit;
  std::string address;
  std::optional<std::string> launcher;
  Status asked = bus_call_within(session, deadline, [&] {
    // Only a launcher the desktop already runs: asking the name would start one otherwise.
    launcher = name_owner(session, kLauncherName);
    if (!launcher) return;
    auto proxy = sdbus::createProxy(session, *launcher, "/org/a11y/bus");
    proxy->callMethod("GetAddress").onInterface(kLauncherName).storeResultsTo(address);
  });
  if (!asked) return error(asked.error());
  if (!launcher) return error("no accessibility bus runs on the session bus");
  if (address.empty()) return error("the accessibility bus has no address");
  return address;
}

// What the window last told of itself; a server made later starts from it.
struct WindowFacts {
  std::optional<A11yAdapterCommand::Place> place;
  bool focused = false;
  bool shown = true;
};

// Keeps what the window tells of itself; tree updates only go to a server.
void note(WindowFacts& facts, A11yAdapterCommand& c, AtspiServer* server) {
  std::visit(
      [&](auto& cmd) {
        using C = std::decay_t<decltype(cmd)>;
        if constexpr (std::is_same_v<C, A11yTreeUpdate>) {
          if (server) server->apply(std::move(cmd));
        } else if constexpr (std::is_same_v<C, A11yAdapterCommand::Place>) {
          facts.place = cmd;
          if (server) server->place(cmd.inner, cmd.scale);
        } else if constexpr (std::is_same_v<C, A11yAdapterCommand::Focus>) {
          facts.focused = cmd.focused;
          if (server) server->window_focus(cmd.focused);
        } else {
          facts.shown = cmd.shown;
          if (server) server->window_shown(cmd.shown);
        }
      },
      c.v);
}

// One stay on an accessibility bus: serve the window there until the bus goes (false) or the
// window does (true). While the registry is away the objects are dropped; when it is back the
// application embeds again and the next update is a whole tree.
bool serve_accessibility_bus(const std::string& app_name, const std::shared_ptr<A11yPending>& pending,
                             PollReceiver<A11yAdapterCommand>& commands, const std::string& address, WindowFacts& facts) {
  std::unique_ptr<sdbus::IConnection> bus;
  try {
    bus = sdbus::createSessionBusConnectionWithAddress(address);
  } catch (const sdbus::Error& e) {
    if (a11y_log_on()) log("a11y " + app_name + ": no accessibility bus: " + bus_error_text(e));
    return false;
  }
  AtspiServer server(*bus, app_name, pending);
  if (facts.place) server.place(facts.place->inner, facts.place->scale);
  server.window_focus(facts.focused);
  server.window_shown(facts.shown);
  std::optional<std::string> registry_owner;  // set by the watch: the registry's new owner
  std::string embedded_with;                   // the registry's owner when it took the application
  bool changed = false, embedded = false;
  std::unique_ptr<sdbus::IProxy> watch;
  try {
    watch = watch_name(*bus, kRegistryName, [&](const std::string& owner) {
      registry_owner = owner;
      changed = true;
    });
  } catch (const sdbus::Error&) {
  }
  auto embed = [&] {
    if (Status e = server.embed(); !e) {
      if (a11y_log_on()) log("a11y " + app_name + ": the registry refused the application: " + e.error());
      return false;
    }
    a11y_bridge_activated(*pending);
    try {
      embedded_with = name_owner(*bus, kRegistryName).value_or("");
    } catch (const sdbus::Error&) {
      embedded_with.clear();
    }
    return embedded = true;
  };
  // The registry starts on demand for the first embed; later it is only awaited.
  if (!embed() && !watch) return false;
  for (;;) {
    const BusServeEnd end = bus_serve_until(*bus, commands, changed, [&](A11yAdapterCommand c) {
      try {
        note(facts, c, embedded ? &server : nullptr);
      } catch (...) {
        // A signal that could not go out is not worth the bridge.
      }
    });
    if (end != BusServeEnd::Stopped) {
      if (embedded) a11y_bridge_deactivated(*pending);
      return end == BusServeEnd::InboxEnded;
    }
    changed = false;
    // The registry that took the application (started by the first embed) is no news.
    if (registry_owner && embedded && *registry_owner == embedded_with) continue;
    if (embedded) {
      embedded = false;
      server.drop_nodes();
      a11y_bridge_deactivated(*pending);
    }
    if (registry_owner && !registry_owner->empty()) {
      try {
        embed();
      } catch (...) {
      }
    }
  }
}

void bridge_run(const std::string& app_name, const std::shared_ptr<A11yPending>& pending,
                PollReceiver<A11yAdapterCommand>& commands) {
  auto session = bus_connect_session(std::chrono::steady_clock::now() + kStartLimit);
  if (!session) {
    if (a11y_log_on()) log("a11y " + app_name + ": no accessibility bus: " + session.error());
    return;
  }
  sdbus::IConnection& s = **session;
  WindowFacts facts;
  bool launcher_came = false;
  std::unique_ptr<sdbus::IProxy> watch;
  try {
    watch = watch_name(s, kLauncherName, [&](const std::string& owner) { launcher_came = launcher_came || !owner.empty(); });
  } catch (const sdbus::Error& e) {
    if (a11y_log_on()) log("a11y " + app_name + ": no accessibility bus: " + bus_error_text(e));
    return;
  }
  bool said = false;
  for (;;) {
    launcher_came = false;
    Result<std::string> address = accessibility_bus_address(s);
    if (address) {
      said = false;
      if (serve_accessibility_bus(app_name, pending, commands, *address, facts)) return;
      // The bus went: a launcher still there may hand out a new one at once.
      address = accessibility_bus_address(s);
      if (address && serve_accessibility_bus(app_name, pending, commands, *address, facts)) return;
    }
    if (!address && !said && a11y_log_on()) log("a11y " + app_name + ": no accessibility bus: " + address.error());
    said = true;
    // Until a launcher comes the window's facts are kept for the server made then.
    const BusServeEnd end = bus_serve_until(s, commands, launcher_came, [&](A11yAdapterCommand c) { note(facts, c, nullptr); });
    if (end != BusServeEnd::Stopped) return;
  }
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

void A11yAdapter::window_shown(bool shown) {
  if (commands) commands->send(A11yAdapterCommand{A11yAdapterCommand::Shown{shown}});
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
