// The desktop's colour scheme: the store's rules, and a window that follows a portal of the
// test's own on a private bus, light at first and dark once the portal says so, while the same
// signal from a connection that does not own the portal's name changes nothing. Each run is in
// a child of its own: the reader starts once per process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "zarn/src/app/windowed_host.h"
#include "zarn/src/platform/portal_appearance.h"
#include "zarn/tests/display_check.h"
#include "zarn/tests/portal_fixture.h"

namespace zarn::portal_appearance_test {
namespace {

using namespace std::chrono_literals;
using testing::FakePortal;
using testing::PrivateBus;

template <class F>
bool poll_until(F done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

int store_rules() {
  std::atomic<int> redraws{0};
  auto window = std::make_shared<const std::function<void()>>([&] { ++redraws; });
  // An override decides without the desktop: no reader starts.
  if (window_prefers_dark(window, std::string("light"))) return 10;
  struct Case {
    sdbus::Variant value;
    int scheme;
    int redraws;
  };
  const Case cases[] = {
      {sdbus::Variant(uint32_t{1}), 1, 1},
      {sdbus::Variant(uint32_t{1}), 1, 1},                         // the same value: no redraw
      {sdbus::Variant(sdbus::Variant(uint32_t{2})), 2, 2},         // variants are unwrapped
      {sdbus::Variant(std::string("dark")), 2, 2},                 // not a number: nothing
      {sdbus::Variant(uint32_t{7}), 0, 3},                         // out of range: no preference
      {sdbus::Variant(int32_t{1}), 0, 3},                          // another integer type: nothing
  };
  int i = 0;
  for (const Case& c : cases) {
    color_scheme_store(c.value);
    if (colour_scheme() != c.scheme) return 20 + i;
    if (redraws != c.redraws) return 40 + i;
    ++i;
  }
  window.reset();
  color_scheme_store(sdbus::Variant(uint32_t{1}));
  return redraws == 3 ? 0 : 60;  // a closed window is not asked
}

TEST(AppearancePortal, TheStoreKeepsThePublishedValuesAndRedrawsOnAChange) {
  EXPECT_EXIT(std::exit(store_rules()), ::testing::ExitedWithCode(0), "");
}

int window_follows_the_portal(bool read_one) {
  PrivateBus bus;
  FakePortal portal(bus, true);
  if (read_one) {
    portal.object().registerMethod("ReadOne").onInterface(testing::kSettingsInterface).implementedAs(
        [](const std::string& ns, const std::string& key) {
          if (ns != "org.freedesktop.appearance" || key != "color-scheme")
            throw sdbus::Error("org.freedesktop.portal.Error.NotFound", "no such setting");
          return sdbus::Variant(uint32_t{2});
        });
  }
  // The older method only: its value holds one more variant.
  portal.object().registerMethod("Read").onInterface(testing::kSettingsInterface).implementedAs(
      [](const std::string&, const std::string&) { return sdbus::Variant(sdbus::Variant(uint32_t{2})); });
  portal.object().registerSignal("SettingChanged").onInterface(testing::kSettingsInterface).withParameters<std::string, std::string, sdbus::Variant>();
  portal.serve();
  FakePortal forger(bus, false);
  forger.object().registerSignal("SettingChanged").onInterface(testing::kSettingsInterface).withParameters<std::string, std::string, sdbus::Variant>();
  forger.serve();

  std::atomic<int> wakes{0};
  LoopProxy proxy = loop_proxy_new([&] { ++wakes; });
  struct Blank {};
  AppSpec<Blank> spec;
  spec.title = "Blank";
  spec.window_size = {200, 120};
  spec = app_spec_build(std::move(spec));
  auto host = windowed_host_build(std::move(spec), std::nullopt, ToolingArgs{}, HostBuildContext{proxy, nullptr, 0, false, true});
  if (!host) return 2;
  auto* h = static_cast<WindowedHost*>(host->owner.get());
  ActiveLoop loop;
  host->open(loop);
  if (!h->window) return 3;
  // The first answer may come after the window was made: the next redraw applies it.
  if (!poll_until([] { return colour_scheme() == 2; })) return 4;
  host_draw(*h);
  if (h->rt->request.dark != 0) return 4;  // the portal prefers light

  auto change = [](FakePortal& from, uint32_t v) {
    from.object().emitSignal("SettingChanged").onInterface(testing::kSettingsInterface).withArguments(
        std::string("org.freedesktop.appearance"), std::string("color-scheme"), sdbus::Variant(v));
  };
  const int before = wakes;
  change(forger, 1);
  std::this_thread::sleep_for(300ms);
  if (colour_scheme() != 2) return 5;  // not the portal's owner: ignored
  portal.object().emitSignal("SettingChanged").onInterface(testing::kSettingsInterface).withArguments(
      std::string("org.freedesktop.appearance"), std::string("accent-color"), sdbus::Variant(uint32_t{1}));
  change(portal, 1);
  if (!poll_until([&] { return colour_scheme() == 1 && wakes > before; })) return 6;
  host_draw(*h);
  if (h->rt->request.dark != 1) return 7;
  host.reset();
  return 0;
}

TEST(AppearancePortal, AWindowFollowsTheDesktopLiveAndIgnoresForgedSignals) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(window_follows_the_portal(true));
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(AppearancePortal, TheOlderReadMethodServesWhenReadOneIsMissing) {
  if (!x11_reachable()) GTEST_SKIP() << "no reachable X server";
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::exit(window_follows_the_portal(false));
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarn::portal_appearance_test
