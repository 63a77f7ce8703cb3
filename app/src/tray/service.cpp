#include "app/src/tray/service.h"

#include "app/src/tray/icon.h"

namespace vantorell {

TraySpawner framework_tray_spawner() {
  return [](zarn::TraySpec, zarn::TrayEventCallback) -> zarn::Result<TrayInstance> {
    return zarn::error("the tray service isn't available in this build");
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
  if (view.icon != cache.shown.icon) {
    if (auto fresh = tray_icon_image(view, cache.spawner)) {
      if (cache.tray->shutdown) cache.tray->shutdown();
      cache.tray = std::move(fresh);
      cache.shown = std::move(view);
      return;
    }
  }
  if (view != cache.shown) {
    if (cache.tray->set_menu) cache.tray->set_menu(tray_menu_model(view));
    if (cache.tray->set_tooltip) cache.tray->set_tooltip(tray_tooltip(view));
  }
  cache.shown = std::move(view);
}

}  // namespace vantorell
