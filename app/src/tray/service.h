#pragma once
// The tray service as the application drives it: started with a picture for the icon's state,
// fed a new menu and tooltip when the view changes, and replaced as a whole when the icon's
// state changes (a running service cannot change its picture).
#include <functional>
#include <optional>
#include <string>

#include "app/src/tray/view.h"
#include "app/src/tray/window.h"
#include "zarn-base/src/result.h"
#include "zarn/src/tray/spec.h"

namespace vantorell {

inline constexpr const char* kTrayId = "com.vantorell.machine";
inline constexpr const char* kTrayTitle = "Vantorell Zadevid";

// One running tray service, behind a table of functions so that the controller does not
// depend on the service's transport.
struct TrayInstance {
  std::function<void(zarn::TrayMenuModel)> set_menu;
  std::function<void(std::string)> set_tooltip;
  std::function<void()> shutdown;  // returns once the service has ended
};
using TraySpawner = std::function<zarn::Result<TrayInstance>(zarn::TraySpec, zarn::TrayEventCallback)>;

// The framework's tray service.
TraySpawner framework_tray_spawner();

// A UI-thread value for the whole run: how trays are started, the running one, and the view
// it shows. No tray means no tray for the rest of the run.
struct TrayCache {
  TraySpawner spawner = framework_tray_spawner();
  std::optional<TrayInstance> tray;
  TrayView shown;
};
TrayCache& tray_cache();

// The record for a service showing the view.
zarn::TraySpec tray_spec(const TrayView& view);
// Starts a service for the view with tray_event as its callback; none when it did not start.
std::optional<TrayInstance> tray_icon_image(const TrayView& view, const TraySpawner& spawner);

// The first update the entry posts: installs the application handle and starts the tray.
void tray_start(AppState& state, const AppHandle& handle);
// The controller's tray step: a new service for a new icon state, else a new menu and
// tooltip when anything shown changed.
void tray_refresh(const AppState& state);

}  // namespace vantorell
