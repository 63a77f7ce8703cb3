// The tray service: its start and how it fails, registration with the watcher as watchers come
// and go, the commands that change the menu, tooltip and icon in place, and its end.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "zarn/src/tray/state.h"
#include "zarn/tests/tray_fixture.h"

namespace zarn::tray_service_test {
namespace {

using namespace zarn::testing;

// Points this process's session bus at another address for one test.
class BusAddress {
 public:
  explicit BusAddress(const std::string& address) {
    if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  }
  ~BusAddress() {
    if (saved_)
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  std::optional<std::string> saved_;
};

// Records events and tells when the service has let go of its callback, which it does last.
struct Callback {
  std::shared_ptr<Recorder<TrayEvent>> events = std::make_shared<Recorder<TrayEvent>>();
  std::weak_ptr<Recorder<TrayEvent>> alive = events;
  TrayEventCallback take() {
    return [e = std::exchange(events, nullptr)](TrayEvent ev) { e->push(std::move(ev)); };
  }
  bool released() const { return alive.expired(); }
};

TEST(TrayIcon, SizeMustMatchThePixels) {
  struct Case {
    uint32_t width, height;
    size_t bytes;
    bool ok;
  };
  const std::vector<Case> cases = {
      {2, 2, 15, false}, {2, 2, 16, true}, {2, 2, 17, false}, {0, 0, 0, true}, {36, 36, 36 * 36 * 4, true},
      // Sides whose product would wrap a 64-bit count, or that a signed 32-bit side cannot carry.
      {1u << 31, 1u << 31, 0, false}, {1u << 31, 0, 0, false}, {0, 0xffffffffu, 0, false},
  };
  for (const auto& c : cases) {
    auto pixmap = tray_pixmap(std::vector<uint8_t>(c.bytes), c.width, c.height);
    EXPECT_EQ(pixmap.ok(), c.ok) << c.width << "x" << c.height << " with " << c.bytes;
    if (!pixmap) {
      EXPECT_EQ(pixmap.error(), "tray icon size doesn't match its pixels");
    }
  }
  auto p = tray_pixmap({0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4}, 1, 2);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(*p, (TrayPixmap{1, 2, {0x44, 0x11, 0x22, 0x33, 4, 1, 2, 3}}));

  TraySpec bad = example_spec();
  bad.icon_rgba.pop_back();
  bool reported = false;
  auto spawned = tray_spawn(std::move(bad), {}, [&](Status) { reported = true; });
  ASSERT_FALSE(spawned.ok());
  EXPECT_EQ(spawned.error(), "tray icon size doesn't match its pixels");
  EXPECT_FALSE(reported) << "nothing started";
}

TEST(TrayStart, FailuresAreReportedAndTheThreadEnds) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("zarn-tray-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  {
    BusAddress nowhere("unix:path=" + dir + "/missing");
    Callback cb;
    TrayHandle h;
    Status s = spawn_started(example_spec(), cb.take(), h);
    EXPECT_EQ(s.error(), "Failed to open bus (No such file or directory)");
    EXPECT_TRUE(eventually([&] { return cb.released(); })) << "the service let go of everything";
    tray_shutdown(h);
  }
  {
    // A socket that takes the connection and never says a word.
    const std::string path = dir + "/silent";
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    BusAddress silent("unix:path=" + path);
    Callback cb;
    TrayHandle h;
    Status s = spawn_started(example_spec(), cb.take(), h);
    EXPECT_EQ(s.error(), "session bus timed out");
    tray_shutdown(h);
    ::close(fd);
  }
  std::filesystem::remove_all(dir);
}

TEST(TrayRegistration, AgainWheneverTheWatcherNameGetsANewOwner) {
  PrivateBus bus;
  TrayHandle h;
  // No watcher yet: the service starts all the same.
  ASSERT_TRUE(spawn_started(example_spec(), {}, h).ok());

  std::optional<TestWatcher> first(std::in_place, bus);
  ASSERT_TRUE(first->registrations.wait_count(1));
  const auto reg = first->registrations.items()[0];
  EXPECT_EQ(reg.service, reg.sender) << "registered by the connection's own unique name";
  EXPECT_EQ(reg.service[0], ':');
  TrayHost host(bus, reg.service);
  // The start's own registration and the one for the new owner may both have reached it.
  host.layout(0);
  first->sync();
  const size_t settled = first->registrations.size();

  // A peer's copy of the owner-change signal is not the bus's and is ignored.
  {
    auto posing = sdbus::createObject(host.connection(), "/org/freedesktop/DBus");
    auto forged = posing->createSignal("org.freedesktop.DBus", "NameOwnerChanged");
    forged.setDestination(reg.service);
    forged << std::string(kWatcherName) << std::string("") << std::string(":1.999");
    forged.send();
  }
  host.layout(0);  // the tray has taken the forged signal
  first->sync();
  EXPECT_EQ(first->registrations.size(), settled);

  // The watcher leaves: nothing to send until another takes the name.
  first->release();
  host.layout(0);
  first.reset();
  TestWatcher second(bus);
  ASSERT_TRUE(second.registrations.wait_count(1));
  EXPECT_EQ(second.registrations.items()[0].service, reg.service);
  host.layout(0);
  second.sync();
  EXPECT_EQ(second.registrations.size(), 1u) << "one owner, one registration";
  tray_shutdown(h);
}

TEST(TrayRegistration, AWatcherThatNeverAnswersHoldsNothingUp) {
  PrivateBus bus;
  TestWatcher silent(bus, /*silent=*/true);
  TrayHandle h;
  ASSERT_TRUE(spawn_started(example_spec(), {}, h).ok());
  ASSERT_TRUE(silent.registrations.wait_count(1));
  const std::string service = silent.registrations.items()[0].service;
  TrayHost host(bus, service);
  // While the registration waits for its reply, the objects answer and commands go through.
  EXPECT_EQ(host.layout(0).first, 1u);
  tray_set_menu(h, {tray_menu_item("a", "A", true)});
  ASSERT_TRUE(host.layout_updates.wait_count(1));
  EXPECT_EQ(host.layout(0), (std::pair<uint32_t, std::string>{2, "0{children-display=submenu}[1{label=A}[]]"}));
  // Shutting down does not wait for the unanswered call either.
  tray_shutdown(h);
  EXPECT_TRUE(eventually([&] { return !host.has_owner(service); }));
}

TEST(TrayCommands, MenuTooltipAndIconChangeInPlaceInOrder) {
  TrayOnBus t;
  ASSERT_TRUE(t.host);
  TrayHost& host = *t.host;
  tray_set_menu(t.handle, {tray_menu_item("a", "A", true)});
  tray_set_tooltip(t.handle, "Disconnected");
  tray_set_menu(t.handle, {tray_menu_separator(), tray_menu_item("b", "B", false)});
  ASSERT_TRUE(host.layout_updates.wait_count(2));
  EXPECT_EQ(host.layout_updates.items(), (std::vector<std::pair<uint32_t, int32_t>>{{2, 0}, {3, 0}}));
  EXPECT_EQ(host.layout(0), (std::pair<uint32_t, std::string>{3, "0{children-display=submenu}[1{type=separator}[] 2{enabled=false,label=B}[]]"}))
      << "the revision read back is the last one sent";
  ASSERT_TRUE(host.new_tooltips.wait_count(1));
  using Pixmap = sdbus::Struct<int32_t, int32_t, std::vector<uint8_t>>;
  using ToolTip = sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>;
  EXPECT_EQ(host.get(*host.item, kItemIface, "ToolTip").get<ToolTip>().get<2>(), "Disconnected");

  // Ids are positions in the menu shown now: 1 is the separator, 2 the disabled "B".
  host.menu_event(2, "clicked");
  host.menu_event(1, "clicked");
  EXPECT_TRUE(t.events.items().empty());

  EXPECT_EQ(tray_set_icon(t.handle, {1, 2, 3}, 1, 1).error(), "tray icon size doesn't match its pixels");
  ASSERT_TRUE(tray_set_icon(t.handle, {0x11, 0x22, 0x33, 0x44}, 1, 1).ok());
  ASSERT_TRUE(host.new_icons.wait_count(1));
  EXPECT_EQ(host.new_icons.size(), 1u) << "the refused icon sent nothing";
  auto pixmaps = host.get(*host.item, kItemIface, "IconPixmap").get<std::vector<Pixmap>>();
  ASSERT_EQ(pixmaps.size(), 1u);
  EXPECT_EQ(pixmaps[0].get<0>(), 1);
  EXPECT_EQ(pixmaps[0].get<2>(), (std::vector<uint8_t>{0x44, 0x11, 0x22, 0x33}));
  EXPECT_TRUE(host.has_owner(t.service)) << "the same service, not a new one";
  EXPECT_EQ(t.watcher->registrations.size(), 1u);
}

TEST(TrayThread, CallbacksRunOnTheTrayThreadWithItsOwnStack) {
  PrivateBus bus;
  TestWatcher watcher(bus);
  struct Seen {
    std::string name;
    size_t stack = 0;
    bool ui_thread = true;
  };
  Recorder<Seen> seen;
  const pthread_t test_thread = pthread_self();
  auto where = [&] {
    Seen s;
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    s.name = name;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &s.stack);
      pthread_attr_destroy(&attr);
    }
    s.ui_thread = pthread_equal(pthread_self(), test_thread);
    seen.push(s);
  };
  TrayHandle h;
  ASSERT_TRUE(spawn_started(example_spec(), [&](TrayEvent) { where(); }, h, [&] { where(); }).ok());
  ASSERT_TRUE(watcher.registrations.wait_count(1));
  TrayHost host(bus, watcher.registrations.items()[0].service);
  host.item->callMethod("Activate").onInterface(kItemIface).withArguments(int32_t{0}, int32_t{0});
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& s : seen.items()) {
    EXPECT_EQ(s.name, "zarn-tray");
    EXPECT_GE(s.stack, size_t{2} << 20);
    EXPECT_FALSE(s.ui_thread);
  }
  tray_shutdown(h);
}

TEST(TrayEnd, ShutdownDropAndALostBus) {
  {
    // Shutdown returns once the thread has ended, its connection closed.
    PrivateBus bus;
    TestWatcher watcher(bus);
    Callback cb;
    TrayHandle h;
    ASSERT_TRUE(spawn_started(example_spec(), cb.take(), h).ok());
    ASSERT_TRUE(watcher.registrations.wait_count(1));
    const std::string service = watcher.registrations.items()[0].service;
    TrayHost host(bus, service);
    tray_shutdown(h);
    EXPECT_TRUE(cb.released()) << "everything the service held is gone";
    EXPECT_TRUE(eventually([&] { return !host.has_owner(service); }));
    tray_shutdown(h);
    tray_set_menu(h, {});
    tray_set_tooltip(h, "x");
    EXPECT_TRUE(tray_set_icon(h, {1, 2, 3, 4}, 1, 1).ok());
    EXPECT_FALSE(h.commands || h.thread);
  }
  {
    // A dropped handle ends the service without waiting for it.
    PrivateBus bus;
    TestWatcher watcher(bus);
    Callback cb;
    std::optional<TrayHandle> h(std::in_place);
    ASSERT_TRUE(spawn_started(example_spec(), cb.take(), *h).ok());
    ASSERT_TRUE(watcher.registrations.wait_count(1));
    TrayHost host(bus, watcher.registrations.items()[0].service);
    h.reset();
    EXPECT_TRUE(eventually([&] { return cb.released(); }));
    EXPECT_TRUE(eventually([&] { return !host.has_owner(watcher.registrations.items()[0].service); }));
  }
  {
    // The bus goes away: the service ends by itself and later commands are dropped.
    PrivateBus bus;
    Callback cb;
    TrayHandle h;
    ASSERT_TRUE(spawn_started(example_spec(), cb.take(), h).ok());
    bus.stop();
    EXPECT_TRUE(eventually([&] { return cb.released(); }));
    tray_set_menu(h, {tray_menu_separator()});
    tray_shutdown(h);
  }
}

}  // namespace
}  // namespace zarn::tray_service_test
