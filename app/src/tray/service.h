#pragma once
// The tray service as the application drives it: started once with a picture for the icon's
// state, then fed a new picture, menu and tooltip in place when the view changes. Nothing here
// waits on the bus: the service starts, and changes, on its own thread.
#include <functional>
#include <optional>
#include <string>

#include "app/src/tray/view.h"
#include "app/src/tray/window.h"
#include "zarn-base/src/result.h"
#include "zarn/src/image/rgba_image.h"
#include "zarn/src/tray/spec.h"

namespace vantorell {

inline constexpr const char* kTrayId = "com.vantorell.machine";
inline constexpr const char* kTrayTitle = "Vantorell Zadevid";

// One running tray service, behind a table of functions so that the controller does not
// depend on the service's transport.
struct TrayInstance {
  std::function<void(zarn::TrayMenuModel)> set_menu;
  std::function<void(std::string)> set_tooltip;
  std::function<void(zarn::RgbaPicture)> set_icon;
  std::function<void()> shutdown;  // returns once the service has ended
};
using TraySpawner = std::function<zarn::Result<TrayInstance>(zarn::TraySpec, zarn::TrayEventCallback)>;

// The framework's tray service. It reports its start later, from its own thread; a start that
// fails is logged and leaves a tray that does nothing.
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
// The controller's tray step: a new picture for a new icon state, and a new menu and tooltip
// when anything shown changed.
void tray_refresh(const AppState& state);
// The run is over: the service leaves the bus before the process ends.
void tray_end();

}  // namespace vantorell
