// The tray's costs: what the UI thread pays to hand the tray a new menu or picture (it never
// waits on the bus), and a host's GetLayout round trip to the tray thread. Run it under
// dbus-run-session; without a session bus the service does not start and the figures are void.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <future>

#include <sdbus-c++/sdbus-c++.h>

#include "app/src/tray/icon.h"
#include "app/src/tray/view.h"
#include "zarn/src/tray/service.h"

namespace {

struct RunningTray {
  zarn::TrayHandle handle;
  std::string name;
  bool ok = false;

  RunningTray() {
    vantorell::TrayView view{"Connected · studio", std::nullopt, false, "Disconnect", true, false,
                             vantorell::TrayIcon::Connected};
    zarn::RgbaPicture pixels = vantorell::tray_icon_pixels(view.icon);
    zarn::TraySpec spec{"com.vantorell.machine", "Vantorell Zadevid", "Connected", "", std::move(pixels.rgba),
                        pixels.width, pixels.height, vantorell::tray_menu_model(view)};
    auto started = std::make_shared<std::promise<zarn::Status>>();
    auto spawned = zarn::tray_spawn(std::move(spec), {}, [started](zarn::Status s) { started->set_value(s); });
    if (!spawned) return;
    handle = std::move(*spawned);
    ok = started->get_future().get().ok();
  }
  ~RunningTray() { zarn::tray_shutdown(handle); }
};

void BM_TraySetMenu(benchmark::State& state) {
  RunningTray tray;
  if (!tray.ok) return state.SkipWithError("no session bus");
  vantorell::TrayView view{"Connected · studio", std::nullopt, false, "Disconnect", true, false,
                           vantorell::TrayIcon::Connected};
  const zarn::TrayMenuModel menu = vantorell::tray_menu_model(view);
  for (auto _ : state) zarn::tray_set_menu(tray.handle, menu);
}
BENCHMARK(BM_TraySetMenu)->Iterations(20000);

void BM_TraySetIcon(benchmark::State& state) {
  RunningTray tray;
  if (!tray.ok) return state.SkipWithError("no session bus");
  const zarn::RgbaPicture pixels = vantorell::tray_icon_pixels(vantorell::TrayIcon::Busy);
  for (auto _ : state) {
    auto sent = zarn::tray_set_icon(tray.handle, pixels.rgba, pixels.width, pixels.height);
    benchmark::DoNotOptimize(sent);
  }
}
BENCHMARK(BM_TraySetIcon)->Iterations(20000);

// A host asks for the whole menu; the tray thread builds it under its lock and answers.
void BM_TrayGetLayoutRoundTrip(benchmark::State& state) {
  RunningTray tray;
  if (!tray.ok) return state.SkipWithError("no session bus");
  auto host = sdbus::createSessionBusConnection();
  // The tray's unique name: the other connection of this process.
  std::vector<std::string> names;
  auto driver = sdbus::createProxy(*host, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  driver->callMethod("ListNames").onInterface("org.freedesktop.DBus").storeResultsTo(names);
  std::string tray_name;
  for (const auto& n : names) {
    if (n[0] != ':' || n == host->getUniqueName()) continue;
    uint32_t pid = 0;
    driver->callMethod("GetConnectionUnixProcessID").onInterface("org.freedesktop.DBus").withArguments(n).storeResultsTo(pid);
    if (pid == static_cast<uint32_t>(getpid())) tray_name = n;
  }
  if (tray_name.empty()) return state.SkipWithError("the tray is not on the bus");
  auto menu = sdbus::createProxy(*host, tray_name, "/MenuBar");
  using Node = sdbus::Struct<int32_t, std::map<std::string, sdbus::Variant>, std::vector<sdbus::Variant>>;
  for (auto _ : state) {
    uint32_t revision = 0;
    Node node;
    menu->callMethod("GetLayout")
        .onInterface("com.canonical.dbusmenu")
        .withArguments(int32_t{0}, int32_t{-1}, std::vector<std::string>{})
        .storeResultsTo(revision, node);
    benchmark::DoNotOptimize(revision);
  }
}
BENCHMARK(BM_TrayGetLayoutRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
