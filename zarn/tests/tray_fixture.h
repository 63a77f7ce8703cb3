/*
 * Runs the tray service on a bus of its own and reads it back as a desktop host would. TrayOnBus
 * starts a watcher, spawns the service, takes the service's bus name from its registration and
 * gives that name to TrayHost, whose proxies make calls and whose recorders collect signals. The
 * text helpers flatten replies and events to strings, so a test can compare a whole menu at once.
 * Signals and events arrive on threads other than the test's, which is why they go through
 * recorders.
 */
#pragma once
// A tray service on a private bus, a watcher that learns its bus name, and a host's view of
// its two objects: proxies, the signals they send, and compact texts of the replies.
#include <future>
#include <memory>
#include <sstream>

#include "zarn/src/tray/service.h"
#include "zarn/tests/bus_fixture.h"

namespace zarn::testing {

inline constexpr const char* kItemIface = "org.kde.StatusNotifierItem";
inline constexpr const char* kMenuIface = "com.canonical.dbusmenu";
inline constexpr const char* kPropsIface = "org.freedesktop.DBus.Properties";

using BusNode = sdbus::Struct<int32_t, std::map<std::string, sdbus::Variant>, std::vector<sdbus::Variant>>;

// Tests address entries by position, counting from 1: Open is 1, the separator 2 and the disabled
// Quit 3. Id 0 is the root.
inline TrayMenuModel open_separator_quit() {
  return {tray_menu_item("open", "Open", true), tray_menu_separator(), tray_menu_item("quit", "Quit", false)};
}

// The item of the examples: a 2 × 1 icon, opaque red and half-transparent blue.
inline TraySpec example_spec(TrayMenuModel menu = open_separator_quit()) {
  TraySpec s;
  s.id = "com.vantorell.machine";
  s.title = "Vantorell Zadevid";
  s.tooltip = "Connected";
  // Red, green, blue, alpha for each pixel: 2 × 1 × 4 = 8 bytes. Any other count makes tray_spawn
  // fail.
  s.icon_rgba = {255, 0, 0, 255, 0, 0, 255, 128};
  s.icon_width = 2;
  s.icon_height = 1;
  s.menu = std::move(menu);
  return s;
}

// Starts the service and waits for its start report.
inline Status spawn_started(TraySpec spec, TrayEventCallback on_event, TrayHandle& out,
                            std::function<void()> also_on_start = {}) {
  // Shared with the callback, which may still run after this function has given up waiting and
  // returned.
  auto report = std::make_shared<std::promise<Status>>();
  auto started = tray_spawn(std::move(spec), std::move(on_event), [report, also_on_start](Status s) {
    // Runs before the report, so whatever it records is there once spawn_started returns.
    if (also_on_start) also_on_start();
    report->set_value(std::move(s));
  });
  if (!started) return error("spawn: " + started.error());
  // Handed over before the wait, so the caller can shut the service down even when the start
  // fails.
  out = std::move(*started);
  auto f = report->get_future();
  if (f.wait_for(20s) != std::future_status::ready) return error("no start report");
  return f.get();
}

// Polls until the condition holds, within a generous limit.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  // The condition is tested before the clock, so one that already holds succeeds whatever the
  // limit.
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The error a call fails with, as "name: message"; empty when it succeeds.
inline std::string call_error(const std::function<void()>& call) {
  try {
    call();
  } catch (const sdbus::Error& e) {
    return e.getName() + ": " + e.getMessage();
  }
  return "";
}

// Cuts at the first colon, which no D-Bus error name contains. A call that succeeds gives an empty
// string here too.
inline std::string error_name(const std::function<void()>& call) {
  std::string e = call_error(call);
  return e.substr(0, e.find(':'));
}

// Declared early because the three helpers recurse: a node prints its properties, a property its
// value, and a value may be a node.
inline std::string value_text(const sdbus::Variant& v);

// The map is sorted by key, so the text does not depend on the order in which the service sent the
// properties.
inline std::string props_text(const std::map<std::string, sdbus::Variant>& props) {
  std::string out = "{";
  for (const auto& [k, v] : props) out += (out.size() > 1 ? "," : "") + k + "=" + value_text(v);
  return out + "}";
}

// "id{props}[children]" with each child in the same form.
inline std::string node_text(const BusNode& node) {
  std::string out = std::to_string(node.get<0>()) + props_text(node.get<1>()) + "[";
  bool first = true;
  for (const auto& child : node.get<2>()) {
    // A child arrives wrapped in a variant, as a D-Bus signature cannot refer to itself.
    out += (first ? "" : " ") + node_text(child.get<BusNode>());
    first = false;
  }
  return out + "]";
}

// Prefixes keep types apart: an unsigned 3 gives "u:3", a signed one "i:3". A type not handled
// here shows only its signature, so its content needs a check of its own.
inline std::string value_text(const sdbus::Variant& v) {
  const std::string type = v.peekValueType();
  if (type == "s") return v.get<std::string>();
  if (type == "b") return v.get<bool>() ? "true" : "false";
  if (type == "i") return "i:" + std::to_string(v.get<int32_t>());
  if (type == "u") return "u:" + std::to_string(v.get<uint32_t>());
  if (type == "o") return "o:" + std::string(v.get<sdbus::ObjectPath>());
  if (type == "as") {
    std::string out = "as[";
    for (const auto& s : v.get<std::vector<std::string>>()) out += s + ";";
    return out + "]";
  }
  if (type == "(ia{sv}av)") return node_text(v.get<BusNode>());
  return "<" + type + ">";
}

// A token that is present but empty gives "activate:", no token gives "activate".
inline std::string event_text(const TrayEvent& e) {
  if (const auto* m = std::get_if<TrayEvent::MenuItem>(&e.v)) return "menu:" + m->id;
  const auto& a = std::get<TrayEvent::Activate>(e.v);
  return a.activation_token ? "activate:" + *a.activation_token : "activate";
}

// A host of the tray: proxies of the item and the menu, and the signals they sent.
class TrayHost {
 public:
  TrayHost(const PrivateBus& bus, const std::string& service) : connection_(bus.connect()) {
    item = sdbus::createProxy(*connection_, service, "/StatusNotifierItem");
    menu = sdbus::createProxy(*connection_, service, "/MenuBar");
    bus_driver = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    item->uponSignal("NewToolTip").onInterface(kItemIface).call([this] { new_tooltips.push(1); });
    item->uponSignal("NewIcon").onInterface(kItemIface).call([this] { new_icons.push(1); });
    menu->uponSignal("LayoutUpdated").onInterface(kMenuIface).call([this](uint32_t revision, int32_t parent) {
      layout_updates.push({revision, parent});
    });
    item->finishRegistration();
    menu->finishRegistration();
    bus_driver->finishRegistration();
    // Started last, when the handlers are in place. They capture this, so a host must stay at its
    // address.
    connection_->enterEventLoopAsync();
  }
  // Stops the loop before the recorders, which its handlers push into, are destroyed.
  ~TrayHost() { connection_->leaveEventLoop(); }

  sdbus::Variant get(sdbus::IProxy& p, const std::string& iface, const std::string& name) {
    sdbus::Variant v;
    p.callMethod("Get").onInterface(kPropsIface).withArguments(iface, name).storeResultsTo(v);
    return v;
  }
  std::map<std::string, sdbus::Variant> get_all(sdbus::IProxy& p, const std::string& iface) {
    std::map<std::string, sdbus::Variant> all;
    p.callMethod("GetAll").onInterface(kPropsIface).withArguments(iface).storeResultsTo(all);
    return all;
  }
  // Blocks until the tray replies, so tests also call it to be sure that the tray has handled what
  // reached it earlier.
  std::pair<uint32_t, std::string> layout(int32_t parent, int32_t depth = -1, std::vector<std::string> names = {}) {
    uint32_t revision = 0;
    BusNode node;
    menu->callMethod("GetLayout").onInterface(kMenuIface).withArguments(parent, depth, names).storeResultsTo(revision, node);
    return {revision, node_text(node)};
  }
  // With no result to store, the call goes out at the end of the statement; it still waits for the
  // reply and throws its error.
  void menu_event(int32_t id, const std::string& event_id) {
    menu->callMethod("Event").onInterface(kMenuIface).withArguments(id, event_id, sdbus::Variant(int32_t{0}), uint32_t{0});
  }
  bool has_owner(const std::string& name) {
    bool owned = false;
    bus_driver->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owned);
    return owned;
  }
  sdbus::IConnection& connection() { return *connection_; }

 private:
  // First, so that it closes after the proxies.
  std::unique_ptr<sdbus::IConnection> connection_;

 public:
  std::unique_ptr<sdbus::IProxy> item;
  std::unique_ptr<sdbus::IProxy> menu;
  std::unique_ptr<sdbus::IProxy> bus_driver;
  Recorder<int> new_tooltips;
  Recorder<int> new_icons;
  Recorder<std::pair<uint32_t, int32_t>> layout_updates;
};

// A running service with a watcher and a host; events go to `events`.
struct TrayOnBus {
  PrivateBus bus;
  std::optional<TestWatcher> watcher;
  Recorder<TrayEvent> events;
  TrayHandle handle;
  std::string service;
  std::unique_ptr<TrayHost> host;

  explicit TrayOnBus(TraySpec spec = example_spec()) {
    watcher.emplace(bus);
    Status started = spawn_started(std::move(spec), [this](TrayEvent e) { events.push(std::move(e)); }, handle);
    EXPECT_TRUE(started.ok()) << started.error();
    // On failure host stays null, so a test has to check it before use.
    if (!started || !watcher->registrations.wait_count(1)) {
      ADD_FAILURE() << "the tray never registered";
      return;
    }
    service = watcher->registrations.items()[0].service;
    host = std::make_unique<TrayHost>(bus, service);
  }
  // tray_shutdown waits for the tray thread to end, so no event can reach `events` while the
  // members are being destroyed.
  ~TrayOnBus() {
    host.reset();
    tray_shutdown(handle);
  }
  std::vector<std::string> event_texts() {
    std::vector<std::string> out;
    for (const auto& e : events.items()) out.push_back(event_text(e));
    return out;
  }
};

}  // namespace zarn::testing
