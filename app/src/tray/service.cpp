/*
 * Runs the tray for the application by keeping one instance and the view it last showed in
 * tray_cache. tray_start must come first: it installs the application handle, builds the view and
 * spawns the service. tray_refresh then compares each new view with the remembered one and sends
 * only what differs, and tray_end shuts the service down and clears the shared window record. If
 * the spawn fails, the cache stays without a tray and refreshes do nothing.
 */
#include "app/src/tray/service.h"

#include "app/src/tray/icon.h"
#include "zarn-base/src/log.h"
#include "zarn/src/tray/service.h"

namespace vantorell {

TraySpawner framework_tray_spawner() {
  return [](zarn::TraySpec spec, zarn::TrayEventCallback on_event) -> zarn::Result<TrayInstance> {
    auto spawned = zarn::tray_spawn(std::move(spec), std::move(on_event), [](zarn::Status started) {
      if (!started) zarn::log_line("vantorell-connect", "the tray icon couldn't start: " + started.error());
    });
    if (!spawned) return zarn::error(spawned.error());
    // The handle stays on the UI thread; dropping the last copy ends the service.
    auto handle = std::make_shared<zarn::TrayHandle>(std::move(*spawned));
    // Each function captures the shared handle, so it lives until the last of them is destroyed,
    // including copies of the instance.
    return TrayInstance{
        [handle](zarn::TrayMenuModel m) { zarn::tray_set_menu(*handle, std::move(m)); },
        [handle](std::string t) { zarn::tray_set_tooltip(*handle, std::move(t)); },
        [handle](zarn::RgbaPicture p) { (void)zarn::tray_set_icon(*handle, std::move(p.rgba), p.width, p.height); },
        [handle] { zarn::tray_shutdown(*handle); }};
  };
}

TrayCache& tray_cache() {
  static TrayCache cache;
  return cache;
}

zarn::TraySpec tray_spec(const TrayView& view) {
  zarn::RgbaPicture pixels = tray_icon_pixels(view.icon);
  zarn::TraySpec spec;
  spec.id = kTrayId;
  spec.title = kTrayTitle;
  spec.tooltip = tray_tooltip(view);
  spec.icon_rgba = std::move(pixels.rgba);
  spec.icon_width = pixels.width;
  spec.icon_height = pixels.height;
  spec.menu = tray_menu_model(view);
  return spec;
}

std::optional<TrayInstance> tray_icon_image(const TrayView& view, const TraySpawner& spawner) {
  if (!spawner) return std::nullopt;
  auto started = spawner(tray_spec(view), [](zarn::TrayEvent e) { tray_event(std::move(e)); });
  if (!started) return std::nullopt;
  return std::move(*started);
}

void tray_start(AppState& state, const AppHandle& handle) {
  // Installed before the service is spawned, because tray_event drops events that arrive while
  // there is no handle.
  install_app_handle(handle);
  TrayCache& cache = tray_cache();
  TrayView view = tray_connect_item(state);
  cache.tray = tray_icon_image(view, cache.spawner);
  if (cache.tray) cache.shown = std::move(view);
}

void tray_refresh(const AppState& state) {
  TrayCache& cache = tray_cache();
  if (!cache.tray) return;
  TrayView view = tray_connect_item(state);
  // The picture is drawn again only when the icon state changes; a new status text alone does not
  // need it.
  if (view.icon != cache.shown.icon && cache.tray->set_icon) cache.tray->set_icon(tray_icon_pixels(view.icon));
  if (view != cache.shown) {
    if (cache.tray->set_menu) cache.tray->set_menu(tray_menu_model(view));
    if (cache.tray->set_tooltip) cache.tray->set_tooltip(tray_tooltip(view));
  }
  // Stored last, since the comparisons above need the previous view.
  cache.shown = std::move(view);
}

void tray_end() {
  TrayCache& cache = tray_cache();
  // The shutdown function is called while the instance still exists; once it is reset, later
  // refreshes return early.
  if (cache.tray && cache.tray->shutdown) cache.tray->shutdown();
  cache.tray.reset();
  // The window it drove is gone; a later run in this process installs its own handle.
  reset_window_shared();
}

}  // namespace vantorell
