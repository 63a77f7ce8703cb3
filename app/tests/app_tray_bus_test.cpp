// The program's tray as the desktop meets it: vantorell-connect on a private session bus with a
// watcher of the test's own, against the stand-in daemon.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "app/tests/daemon_standin.h"
#include "zarn/tests/tray_fixture.h"

namespace vantorell::app_tray_bus_test {
namespace {

using namespace zarn::testing;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

// The labels of the root's children in order, "-" for a separator, "(off)" after a disabled one.
std::vector<std::string> menu_labels(TrayHost& host, uint32_t* revision = nullptr) {
  uint32_t rev = 0;
  BusNode root;
  host.menu->callMethod("GetLayout")
      .onInterface(kMenuIface)
      .withArguments(int32_t{0}, int32_t{-1}, std::vector<std::string>{})
      .storeResultsTo(rev, root);
  if (revision) *revision = rev;
  std::vector<std::string> out;
  for (const auto& child : root.get<2>()) {
    const auto props = child.get<BusNode>().get<1>();
    if (props.count("type")) {
      out.push_back("-");
      continue;
    }
    std::string label = props.at("label").get<std::string>();
    if (props.count("enabled")) label += " (off)";
    out.push_back(label);
  }
  return out;
}

// The program started in the background on a private bus with a watcher of the test's own.
struct AppOnBus {
  TempDir tmp;
  PrivateBus bus;
  TestWatcher watcher{bus};
  ScopedEnv env{{"HOME", (tmp / "home").string()},
                {"VANTORELL_HOME", (tmp / "state").string()},
                {"XDG_CACHE_HOME", (tmp / "cache").string()},
                {"VANTORELL_DAEMON", VANTORELL_STANDIN},
                // The tests never reach the service's site.
                {"VANTORELL_DISABLE_UPDATES", "1"},
                {"APPIMAGE", std::nullopt}};
  const fs::path log_path = tmp / "app.log";
  pid_t app = -1;

  // `mask`: the umask the program starts with.
  explicit AppOnBus(mode_t mask = 077) {
    app = fork();
    if (app == 0) {
      umask(mask);
      int log = open(log_path.c_str(), O_WRONLY | O_CREAT, 0600);
      dup2(log, STDERR_FILENO);
      execl(VANTORELL_CONNECT, VANTORELL_CONNECT, "--background", nullptr);
      _exit(127);
    }
  }
  ~AppOnBus() { end_app(); }
  void end_app() {
    if (app <= 0) return;
    kill(app, SIGTERM);
    waitpid(app, nullptr, 0);
    app = -1;
  }
};

// The most memory the process has held since the last reset, in KiB.
long peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// The memory the process holds now, in KiB.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Whether the menu's item `id` (from 1) is "Launch at login".
bool launch_at_login_is(TrayHost& host, int32_t id) {
  const std::vector<std::string> labels = menu_labels(host);
  return labels.size() >= static_cast<size_t>(id) && labels[static_cast<size_t>(id) - 1] == "Launch at login";
}

// An EventGroup call of `count` clicks on one item, written straight into the message so that
// the test does not hold a million records of its own.
std::string event_group_error(TrayHost& host, int32_t id, size_t count) {
  sdbus::MethodCall call = host.menu->createMethodCall(kMenuIface, "EventGroup");
  call.openContainer("(isvu)");
  for (size_t k = 0; k < count; ++k) {
    call.openStruct("isvu");
    call << id << "clicked";
    call.openVariant("i");
    call << int32_t{0};
    call.closeVariant();
    call << uint32_t{0};
    call.closeStruct();
  }
  call.closeContainer();
  return call_error([&] { (void)host.menu->callMethod(call, 60'000'000); });
}

TEST(AppTrayOnTheBus, TheItemAppearsFollowsTheDaemonAndQuitsFromItsMenu) {
  AppOnBus a;
  TestWatcher& watcher = a.watcher;
  PrivateBus& bus = a.bus;
  const fs::path& log_path = a.log_path;
  pid_t& app = a.app;
  auto end_app = [&] { a.end_app(); };

  ASSERT_TRUE(watcher.registrations.wait_count(1)) << vantorell_test::read_file(log_path);
  const std::string service = watcher.registrations.items()[0].service;
  TrayHost host(bus, service);
  EXPECT_EQ(value_text(host.get(*host.item, kItemIface, "Id")), "com.vantorell.machine");
  EXPECT_EQ(value_text(host.get(*host.item, kItemIface, "Title")), "Vantorell Zadevid");
  using Pixmap = sdbus::Struct<int32_t, int32_t, std::vector<uint8_t>>;
  auto pixmaps = host.get(*host.item, kItemIface, "IconPixmap").get<std::vector<Pixmap>>();
  ASSERT_EQ(pixmaps.size(), 1u);
  EXPECT_EQ(pixmaps[0].get<0>(), 36);
  EXPECT_EQ(pixmaps[0].get<2>().size(), 36u * 36 * 4);

  // The stand-in answers unpaired: the status line, the connect item and the picture follow.
  const std::vector<std::string> unpaired = {"Not connected (off)", "-", "Open Vantorell", "Zadevid this computer…",
                                             "Launch at login", "-", "Quit Vantorell Zadevid"};
  EXPECT_TRUE(eventually([&] { return menu_labels(host) == unpaired; }))
      << ::testing::PrintToString(menu_labels(host)) << vantorell_test::read_file(log_path);
  EXPECT_TRUE(host.new_icons.wait_count(1)) << "the picture changed in place";
  uint32_t revision = 0;
  menu_labels(host, &revision);
  ASSERT_GE(host.layout_updates.size(), 1u);
  EXPECT_EQ(host.layout_updates.items().back().first, revision);
  EXPECT_EQ(watcher.registrations.size(), 1u) << "one service for the whole run";

  host.menu_event(static_cast<int32_t>(unpaired.size()), "clicked");
  bool ended = eventually([&] {
    int status = 0;
    if (waitpid(app, &status, WNOHANG) != app) return false;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vantorell_test::read_file(log_path);
    app = -1;
    return true;
  });
  EXPECT_TRUE(ended) << "Quit in the tray menu ends the program";
  end_app();
  EXPECT_TRUE(eventually([&] { return !host.has_owner(service); }));
  EXPECT_EQ(vantorell_test::read_file(log_path).find("tray"), std::string::npos) << vantorell_test::read_file(log_path);
}

// Any peer on the session bus may call the menu: a call naming a million ids (a 4 MB message)
// is refused without building a reply for each, and the menu goes on answering.
TEST(AppTrayOnTheBus, AGroupCallNamingAMillionIdsIsRefusedCheaply) {
  AppOnBus a;
  ASSERT_TRUE(a.watcher.registrations.wait_count(1)) << vantorell_test::read_file(a.log_path);
  TrayHost host(a.bus, a.watcher.registrations.items()[0].service);
  ASSERT_TRUE(eventually([&] { return menu_labels(host).size() == 7; })) << vantorell_test::read_file(a.log_path);

  reset_peak(a.app);
  const long before = peak_kib(a.app);
  ASSERT_GT(before, 0);
  using Pair = sdbus::Struct<int32_t, std::map<std::string, sdbus::Variant>>;
  auto group = [&](const std::vector<int32_t>& ids) {
    std::vector<Pair> pairs;
    host.menu->callMethod("GetGroupProperties")
        .onInterface(kMenuIface)
        .withTimeout(std::chrono::seconds(60))
        .withArguments(ids, std::vector<std::string>{})
        .storeResultsTo(pairs);
    return pairs;
  };
  const std::vector<int32_t> million(1'000'000, 3);
  EXPECT_EQ(call_error([&] { group(million); }),
            "org.freedesktop.DBus.Error.LimitsExceeded: a call may name at most 1024 menu ids");
  const long after = peak_kib(a.app);
  // Building a reply for each id took over a gigabyte; reading the message itself stays under a
  // quarter of one even with the sanitizer's redzones and quarantine.
  EXPECT_LT(after - before, 256 * 1024) << "KiB at the peak: " << before << " before, " << after << " after";

  // Within the cap every id gets its pair, unknown ones an empty map.
  std::vector<int32_t> allowed(1024, 99);
  allowed[0] = 3;
  const std::vector<Pair> pairs = group(allowed);
  ASSERT_EQ(pairs.size(), 1024u);
  EXPECT_EQ(pairs[0].get<1>().at("label").get<std::string>(), "Open Vantorell");
  EXPECT_TRUE(pairs[1].get<1>().empty());
  EXPECT_EQ(menu_labels(host).size(), 7u) << "the menu goes on answering";
}

// An EventGroup of a million clicks (a 40 MB message any session-bus peer may send) is refused
// before any record is built or any click acted on; the process gives back what the message took.
TEST(AppTrayOnTheBus, AnEventGroupOfAMillionEventsIsRefusedAtOnce) {
  // Under the address sanitizer, freed memory waits in its quarantine (256 MB) before it is
  // reused or given back: held by the sanitizer, not by the program. The child frees at once.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  ScopedEnv freed_at_once{{"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=0"}};
  AppOnBus a;
  ASSERT_TRUE(a.watcher.registrations.wait_count(1)) << vantorell_test::read_file(a.log_path);
  TrayHost host(a.bus, a.watcher.registrations.items()[0].service);
  constexpr int32_t kLaunchAtLogin = 5;
  ASSERT_TRUE(eventually([&] { return launch_at_login_is(host, kLaunchAtLogin); })) << vantorell_test::read_file(a.log_path);
  const fs::path entry = a.tmp / "home/.config/autostart/vantorell-connect.desktop";

  const long resident_before = resident_kib(a.app);
  reset_peak(a.app);
  const long peak_before = peak_kib(a.app);
  ASSERT_GT(resident_before, 0);
  EXPECT_EQ(event_group_error(host, kLaunchAtLogin, 1'000'000),
            "org.freedesktop.DBus.Error.LimitsExceeded: a call may carry at most 64 menu events");
  const long peak_after = peak_kib(a.app);
  // Building the records took over a gigabyte; the message alone is some 40 MB.
  EXPECT_LT(peak_after - peak_before, 256 * 1024) << "KiB at the peak: " << peak_before << " before, " << peak_after;
  long resident_after = 0;
  EXPECT_TRUE(eventually([&] { return (resident_after = resident_kib(a.app)) - resident_before < 16 * 1024; }))
      << "KiB held: " << resident_before << " before, " << resident_after << " after";
  EXPECT_FALSE(fs::exists(entry)) << "a click of the refused group was acted on";

  // A group within the bound is acted on, and the menu goes on answering.
  EXPECT_EQ(event_group_error(host, kLaunchAtLogin, 1), "");
  EXPECT_TRUE(eventually([&] { return fs::exists(entry); })) << vantorell_test::read_file(a.log_path);
  EXPECT_EQ(menu_labels(host).size(), 7u);
}

// Under umask 000, "Launch at login" makes the folders of the entry that runs at login the
// user's alone, so that nobody else can replace it.
TEST(AppTrayOnTheBus, LaunchAtLoginMakesItsFoldersPrivateUnderAnOpenUmask) {
  AppOnBus a(0);
  ASSERT_TRUE(a.watcher.registrations.wait_count(1)) << vantorell_test::read_file(a.log_path);
  TrayHost host(a.bus, a.watcher.registrations.items()[0].service);
  ASSERT_TRUE(eventually([&] { return launch_at_login_is(host, 5); })) << vantorell_test::read_file(a.log_path);
  const fs::path home = a.tmp / "home";
  ASSERT_FALSE(fs::exists(home / ".config"));
  host.menu_event(5, "clicked");
  const fs::path entry = home / ".config/autostart/vantorell-connect.desktop";
  ASSERT_TRUE(eventually([&] { return fs::exists(entry); })) << vantorell_test::read_file(a.log_path);
  for (const fs::path& dir : {home / ".config", home / ".config/autostart"})
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
  EXPECT_EQ(fs::status(entry).permissions() & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
}

// Every connection the program holds on the session bus answers a peer's Ping: none is left
// unread, so a tool that walks the bus never waits on one of ours.
TEST(AppTrayOnTheBus, EveryConnectionOfTheProgramAnswersAPing) {
  AppOnBus a;
  ASSERT_TRUE(a.watcher.registrations.wait_count(1)) << vantorell_test::read_file(a.log_path);
  TrayHost host(a.bus, a.watcher.registrations.items()[0].service);
  ASSERT_TRUE(eventually([&] { return launch_at_login_is(host, 5); })) << vantorell_test::read_file(a.log_path);
  std::vector<std::string> names;
  host.bus_driver->callMethod("ListNames").onInterface("org.freedesktop.DBus").storeResultsTo(names);
  size_t ours = 0;
  for (const std::string& name : names) {
    if (name.empty() || name[0] != ':') continue;
    uint32_t pid = 0;
    const std::string asked = call_error([&] {
      host.bus_driver->callMethod("GetConnectionUnixProcessID").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(pid);
    });
    if (!asked.empty() || pid != static_cast<uint32_t>(a.app)) continue;
    ++ours;
    auto peer = sdbus::createProxy(host.connection(), name, "/");
    EXPECT_EQ(call_error([&] {
                peer->callMethod("Ping").onInterface("org.freedesktop.DBus.Peer").withTimeout(std::chrono::seconds(10));
              }),
              "")
        << name << " of the program answers nothing";
  }
  EXPECT_GE(ours, 1u) << "the program holds no connection";
}

}  // namespace
}  // namespace vantorell::app_tray_bus_test
