#pragma once
// A tray service: the application's status-notifier icon and its menu, published on the
// session bus by a thread of its own ("zarn-tray") with its own connection. The caller's
// thread never touches the bus: it starts the service, sends it commands that never wait, and
// at the end waits only for a thread that is closing its connection.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zarn-base/src/os_thread.h"
#include "zarn-base/src/poll_channel.h"
#include "zarn-base/src/result.h"
#include "zarn/src/tray/menu.h"
#include "zarn/src/tray/spec.h"
#include "zarn/src/tray/state.h"

namespace zarn {

struct TrayCommand {
  struct SetMenu {
    TrayMenuModel items;
  };
  struct SetToolTip {
    std::string text;
  };
  struct SetIcon {
    TrayPixmap pixmap;
  };
  std::variant<SetMenu, SetToolTip, SetIcon> v;
};

// Live from tray_spawn until tray_shutdown, inert afterwards. Dropped without tray_shutdown, it
// still ends the service, but does not wait for its thread.
struct TrayHandle {
  std::optional<PollSender<TrayCommand>> commands;
  std::optional<OsThread> thread;
};

// The outcome of a service's start, called once on the tray thread: success once the objects
// are on the bus, else the failure's text ("session bus timed out" after five seconds, the
// bus's own text, or "tray thread exited"); after a failure the thread ends at once.
using TrayStartCallback = std::function<void(Status)>;

// Starts a service and returns as soon as its thread runs, without waiting for the bus. Fails
// at once only for an icon whose size does not match its pixels, or when the system refuses
// the thread or its wake-up descriptor.
Result<TrayHandle> tray_spawn(TraySpec spec, TrayEventCallback on_event, TrayStartCallback on_start = {});

// Queue a change and return at once; dropped without notice once the service has ended.
void tray_set_menu(TrayHandle& handle, TrayMenuModel items);
void tray_set_tooltip(TrayHandle& handle, std::string text);
// The icon changes in place; fails, sending nothing, when the size does not match the pixels.
Status tray_set_icon(TrayHandle& handle, std::vector<uint8_t> rgba, uint32_t width, uint32_t height);

// Ends the service and waits until its thread has closed the connection and ended. A second
// call does nothing.
void tray_shutdown(TrayHandle& handle);

}  // namespace zarn
