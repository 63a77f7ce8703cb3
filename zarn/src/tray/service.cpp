#include "zarn/src/tray/service.h"

#include <chrono>
#include <memory>
#include <utility>

#include "zarn/src/platform/bus_executor.h"
#include "zarn/src/tray/item.h"
#include "zarn/src/tray/menu_object.h"

namespace zarn {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 5s;
constexpr auto kRegisterLimit = 5s;
constexpr size_t kTrayStack = size_t{2} << 20;

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kBusDriver = "org.freedesktop.DBus";
constexpr const char* kWatcherOwnerMatch =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'";

// Reports the start exactly once; a thread that ends before reporting reads as exited.
class StartReport {
 public:
  explicit StartReport(TrayStartCallback cb) : cb_(std::move(cb)) {}
  StartReport(const StartReport&) = delete;
  StartReport& operator=(const StartReport&) = delete;
  ~StartReport() { send(error("tray thread exited")); }
  void send(Status outcome) {
    if (std::exchange(sent_, true) || !cb_) return;
    try {
      cb_(std::move(outcome));
    } catch (...) {
    }
  }

 private:
  TrayStartCallback cb_;
  bool sent_ = false;
};

// Everything one service holds on its bus; members close in reverse order, the connection last.
struct TrayBus {
  std::unique_ptr<sdbus::IConnection> connection;
  std::unique_ptr<sdbus::IObject> item;
  std::unique_ptr<sdbus::IObject> menu;
  std::unique_ptr<sdbus::IProxy> watcher;
  sdbus::Slot watcher_owner;
  sdbus::PendingAsyncCall registering;
};

// A bus name alone tells the watcher to find the item at its usual path. The reply, an error
// and the time-out are all alike: the next owner of the watcher name brings the next attempt.
void tray_register_item(TrayBus& bus) {
  try {
    std::string name = bus.connection->getUniqueName();
    if (name.empty()) return;
    // A registration still waiting went to a watcher that has since been replaced.
    bus.registering.cancel();
    auto call = bus.watcher->createMethodCall(kWatcherName, "RegisterStatusNotifierItem");
    call << name;
    bus.registering = bus.watcher->callMethod(call, [](sdbus::MethodReply&, const sdbus::Error*) {}, kRegisterLimit);
  } catch (...) {
  }
}

void on_watcher_owner(TrayBus& bus, sdbus::Message& signal) {
  // The match's sender does not filter signals sent to us directly, so check it here: only the
  // bus itself can send as "org.freedesktop.DBus", a peer's copy carries its own unique name.
  if (signal.getSender() != kBusDriver || signal.getPath() != "/org/freedesktop/DBus" ||
      signal.getInterfaceName() != kBusDriver || signal.getMemberName() != "NameOwnerChanged")
    return;
  std::string name, old_owner, new_owner;
  try {
    signal >> name >> old_owner >> new_owner;
  } catch (...) {
    return;  // not three strings
  }
  if (name != kWatcherName) return;
  // An empty new owner: the watcher left; the item stays served for the next one.
  if (!new_owner.empty()) tray_register_item(bus);
}

Status tray_bus_start(TrayBus& bus, const TrayStateHandle& state, const TrayEventCallback& on_event) {
  const BusDeadline deadline = std::chrono::steady_clock::now() + kStartLimit;
  auto connection = bus_connect_session(deadline);
  if (!connection) return error(connection.error());
  bus.connection = std::move(*connection);
  try {
    bus.item = tray_item_serve(*bus.connection, state, on_event);
    bus.menu = tray_menu_serve(*bus.connection, state, on_event);
    bus.watcher = sdbus::createProxy(*bus.connection, kWatcherName, kWatcherPath);
  } catch (const sdbus::Error& e) {
    return error(bus_error_text(e));
  }
  return bus_call_within(*bus.connection, deadline, [&] {
    bus.watcher_owner = bus.connection->addMatch(kWatcherOwnerMatch, [&bus](sdbus::Message& m) {
      try {
        on_watcher_owner(bus, m);
      } catch (...) {
      }
    });
  });
}

void tray_apply(TrayBus& bus, const TrayStateHandle& state, TrayCommand command) {
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, TrayCommand::SetMenu>) {
          uint32_t revision;
          {
            std::lock_guard lock(state->mutex);
            std::swap(state->state.menu_items, c.items);
            revision = ++state->state.revision;
          }
          tray_menu_layout_updated(*bus.menu, revision);
        } else if constexpr (std::is_same_v<C, TrayCommand::SetToolTip>) {
          {
            std::lock_guard lock(state->mutex);
            std::swap(state->state.tooltip, c.text);
          }
          tray_item_new_tooltip(*bus.item);
        } else {
          {
            std::lock_guard lock(state->mutex);
            state->state.icon_pixmaps.assign(1, std::move(c.pixmap));
          }
          tray_item_new_icon(*bus.item);
        }
      },
      command.v);
}

void tray_service_run(StartReport& report, const TrayStateHandle& state, const TrayEventCallback& on_event,
                      PollReceiver<TrayCommand>& commands) {
  TrayBus bus;
  if (Status started = tray_bus_start(bus, state, on_event); !started) {
    report.send(std::move(started));
    return;
  }
  report.send({});
  tray_register_item(bus);
  // Ends with the command channel (the handle was shut down or dropped) or with the connection.
  bus_serve(*bus.connection, commands, [&](TrayCommand c) { tray_apply(bus, state, std::move(c)); });
}

void tray_thread_main(TrayStartCallback on_start, TrayStateHandle state, TrayEventCallback on_event,
                      std::shared_ptr<PollReceiver<TrayCommand>> commands) {
  StartReport report(std::move(on_start));
  try {
    tray_service_run(report, state, on_event, *commands);
  } catch (...) {
    // The service ends; a start not yet reported reads as "tray thread exited".
  }
}

template <class C>
void send(TrayHandle& handle, C command) {
  if (handle.commands) handle.commands->send(TrayCommand{std::move(command)});
}

}  // namespace

Result<TrayHandle> tray_spawn(TraySpec spec, TrayEventCallback on_event, TrayStartCallback on_start) {
  auto pixmap = tray_pixmap(std::move(spec.icon_rgba), spec.icon_width, spec.icon_height);
  if (!pixmap) return error(pixmap.error());
  auto state = std::make_shared<SharedTrayState>();
  TrayState& s = state->state;
  s.id = std::move(spec.id);
  s.title = std::move(spec.title);
  s.tooltip = std::move(spec.tooltip);
  s.icon_name = std::move(spec.icon_name);
  s.icon_pixmaps.push_back(std::move(*pixmap));
  s.menu_items = std::move(spec.menu);

  auto channel = poll_channel<TrayCommand>();
  if (!channel) return error(channel.error());
  auto receiver = std::make_shared<PollReceiver<TrayCommand>>(std::move(channel->receiver));
  auto thread = os_thread_start("zarn-tray", kTrayStack,
                                [on_start = std::move(on_start), state, on_event = std::move(on_event), receiver]() mutable {
                                  tray_thread_main(std::move(on_start), std::move(state), std::move(on_event),
                                                   std::move(receiver));
                                });
  if (!thread) return error(thread.error());
  TrayHandle handle;
  handle.commands.emplace(std::move(channel->sender));
  handle.thread.emplace(std::move(*thread));
  return handle;
}

void tray_set_menu(TrayHandle& handle, TrayMenuModel items) { send(handle, TrayCommand::SetMenu{std::move(items)}); }

void tray_set_tooltip(TrayHandle& handle, std::string text) { send(handle, TrayCommand::SetToolTip{std::move(text)}); }

Status tray_set_icon(TrayHandle& handle, std::vector<uint8_t> rgba, uint32_t width, uint32_t height) {
  auto pixmap = tray_pixmap(std::move(rgba), width, height);
  if (!pixmap) return error(pixmap.error());
  send(handle, TrayCommand::SetIcon{std::move(*pixmap)});
  return {};
}

void tray_shutdown(TrayHandle& handle) {
  handle.commands.reset();
  if (handle.thread) handle.thread->join();
  handle.thread.reset();
}

}  // namespace zarn
