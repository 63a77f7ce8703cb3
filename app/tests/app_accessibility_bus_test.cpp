// The program's window as a screen reader meets it: vantorell-connect on a private session bus
// where the test plays the desktop's accessibility launcher and registry, and an AT-SPI client
// written here walks the window's objects and presses the card's button.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/daemon_standin.h"
#include "zarn/tests/tray_fixture.h"

namespace vantorell::app_accessibility_bus_test {
namespace {

using namespace zarn::testing;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
namespace fs = std::filesystem;

using namespace std::chrono_literals;
using Ref = sdbus::Struct<std::string, sdbus::ObjectPath>;
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
// The first whole window over the bus: the app's start and each walk of the tree (many bus
// calls) can take seconds on a loaded machine.
constexpr std::chrono::milliseconds kWindowLimit = 60s;
// The desktop's role and state numbers the test looks for.
constexpr uint32_t kRoleApplication = 75, kRoleFrame = 23, kRolePushButton = 43, kRoleLabel = 29;
constexpr uint32_t kStateCollapsed = 5, kStateEnabled = 8, kStateExpandable = 9, kStateExpanded = 10,
                   kStateFocusable = 11, kStateFocused = 12, kStateShowing = 25;
constexpr uint32_t kRelationLabelledBy = 2, kRelationLabelFor = 1;
using Relation = sdbus::Struct<uint32_t, std::vector<Ref>>;

// The launcher hands out this same bus as the accessibility bus; the registry records who embeds.
class FakeDesktop {
 public:
  explicit FakeDesktop(const PrivateBus& bus) : address_(bus.address()) {
    connection_ = bus.connect();
    launcher_ = sdbus::createObject(*connection_, "/org/a11y/bus");
    launcher_->registerMethod("GetAddress").onInterface("org.a11y.Bus").implementedAs([this] { return address_; });
    launcher_->finishRegistration();
    registry_ = sdbus::createObject(*connection_, kRootPath);
    registry_->registerMethod("Embed").onInterface("org.a11y.atspi.Socket").implementedAs([this](const Ref& app) {
      embedded.push(app);
      return Ref(connection_->getUniqueName(), sdbus::ObjectPath(kRootPath));
    });
    registry_->finishRegistration();
    connection_->requestName("org.a11y.Bus");
    connection_->requestName("org.a11y.atspi.Registry");
    connection_->enterEventLoopAsync();
  }
  ~FakeDesktop() { connection_->leaveEventLoop(); }

  // The registry goes away and comes back, as when the desktop restarts it.
  void registry_leaves() { connection_->releaseName("org.a11y.atspi.Registry"); }
  void registry_returns() { connection_->requestName("org.a11y.atspi.Registry"); }

  Recorder<Ref> embedded;

 private:
  std::string address_;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> launcher_, registry_;
};

// A screen reader's calls, on a connection of its own.
class Reader {
 public:
  explicit Reader(const PrivateBus& bus) : connection_(bus.connect()) {}

  std::unique_ptr<sdbus::IProxy> proxy(const Ref& r) {
    return sdbus::createProxy(*connection_, r.get<0>(), r.get<1>());
  }
  std::vector<Ref> children(const Ref& r) {
    std::vector<Ref> out;
    proxy(r)->callMethod("GetChildren").onInterface(kAccessible).storeResultsTo(out);
    return out;
  }
  uint32_t role(const Ref& r) {
    uint32_t role = 0;
    proxy(r)->callMethod("GetRole").onInterface(kAccessible).storeResultsTo(role);
    return role;
  }
  std::string text(const Ref& r, const char* property) {
    return proxy(r)->getProperty(property).onInterface(kAccessible).get<std::string>();
  }
  bool has_state(const Ref& r, uint32_t state) {
    std::vector<uint32_t> words;
    proxy(r)->callMethod("GetState").onInterface(kAccessible).storeResultsTo(words);
    return words.size() == 2 && (words[state / 32] >> (state % 32) & 1);
  }
  std::vector<Relation> relations(const Ref& r) {
    std::vector<Relation> out;
    proxy(r)->callMethod("GetRelationSet").onInterface(kAccessible).storeResultsTo(out);
    return out;
  }
  std::array<int32_t, 4> extents(const Ref& r) {
    sdbus::Struct<int32_t, int32_t, int32_t, int32_t> e;
    proxy(r)->callMethod("GetExtents").onInterface("org.a11y.atspi.Component").withArguments(uint32_t(1)).storeResultsTo(e);
    return {e.get<0>(), e.get<1>(), e.get<2>(), e.get<3>()};
  }
  // The first object below `root`, breadth first, whose id is `key`.
  std::optional<Ref> find(const Ref& root, const std::string& key) {
    std::deque<Ref> todo{root};
    while (!todo.empty()) {
      Ref r = todo.front();
      todo.pop_front();
      // The tree may change under a walk: an object gone meanwhile is passed over.
      try {
        if (text(r, "AccessibleId") == key) return r;
        for (Ref& c : children(r)) todo.push_back(std::move(c));
      } catch (const sdbus::Error&) {
      }
    }
    return std::nullopt;
  }
  // The first label below `root` whose name is `name`.
  std::optional<Ref> find_label(const Ref& root, const std::string& name) {
    std::deque<Ref> todo{root};
    while (!todo.empty()) {
      Ref r = todo.front();
      todo.pop_front();
      try {
        if (role(r) == kRoleLabel && text(r, "Name") == name) return r;
        for (Ref& c : children(r)) todo.push_back(std::move(c));
      } catch (const sdbus::Error&) {
      }
    }
    return std::nullopt;
  }
  bool set_text_contents(const Ref& r, const std::string& text) {
    bool done = false;
    proxy(r)->callMethod("SetTextContents").onInterface("org.a11y.atspi.EditableText").withArguments(text).storeResultsTo(done);
    return done;
  }
  std::string read_text(const Ref& r) {
    std::string out;
    proxy(r)->callMethod("GetText").onInterface("org.a11y.atspi.Text").withArguments(int32_t(0), int32_t(-1)).storeResultsTo(out);
    return out;
  }
  bool act(const Ref& r, const std::string& name) {
    std::vector<sdbus::Struct<std::string, std::string, std::string>> actions;
    auto p = proxy(r);
    p->callMethod("GetActions").onInterface("org.a11y.atspi.Action").storeResultsTo(actions);
    for (size_t i = 0; i < actions.size(); ++i) {
      if (actions[i].get<0>() != name) continue;
      bool done = false;
      p->callMethod("DoAction").onInterface("org.a11y.atspi.Action").withArguments(int32_t(i)).storeResultsTo(done);
      return done;
    }
    return false;
  }

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
};

// Listens for the events readers follow: the path of each object that took focus, and the
// kinds of the object events.
class FocusListener {
 public:
  explicit FocusListener(const PrivateBus& bus) : connection_(bus.connect()) {
    slot_ = connection_->addMatch("type='signal',interface='org.a11y.atspi.Event.Focus',member='Focus'",
                                  [this](sdbus::Message& m) { focused.push(m.getPath()); });
    object_slot_ = connection_->addMatch("type='signal',interface='org.a11y.atspi.Event.Object'",
                                         [this](sdbus::Message& m) { objects.push(m.getMemberName()); });
    connection_->enterEventLoopAsync();
  }
  ~FocusListener() { connection_->leaveEventLoop(); }

  Recorder<std::string> focused;
  Recorder<std::string> objects;  // the member of each object event

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  sdbus::Slot slot_, object_slot_;
};

struct AppWindowOnBus {
  TempDir tmp;
  PrivateBus bus;
  TestWatcher watcher{bus};
  FakeDesktop desktop{bus};
  FocusListener listener{bus};
  ScopedEnv env{{"HOME", (tmp / "home").string()},
                {"VANTORELL_HOME", (tmp / "state").string()},
                {"XDG_CACHE_HOME", (tmp / "cache").string()},
                {"VANTORELL_DAEMON", VANTORELL_STANDIN},
                {"VANTORELL_DISABLE_UPDATES", "1"},
                {"ZARN_A11Y_LOG", "1"},
                {"APPIMAGE", std::nullopt}};
  const fs::path log_path = tmp / "app.log";
  const fs::path scenario_path = tmp / "scenario.json";
  pid_t app = -1;
  // The embeddings recorded before the running copy started: its own comes after them.
  size_t embedded_before = 0;

  // `scenario`: the stand-in's starting world, when the test gives one.
  explicit AppWindowOnBus(const std::string& scenario = {}) {
    if (!scenario.empty()) std::ofstream(scenario_path) << scenario;
    start();
  }
  ~AppWindowOnBus() { stop(); }
  std::string log() { return vantorell_test::read_file(log_path); }

  // The running copy's application object, once it has embedded itself.
  std::optional<Ref> application(std::chrono::milliseconds limit = 20s) {
    if (!desktop.embedded.wait_count(embedded_before + 1, limit)) return std::nullopt;
    return desktop.embedded.items()[embedded_before];
  }

  // Waits until `found` holds for the application's first window. A display server busy with a
  // full test run refuses a connection now and then, and the program then runs without a window:
  // such a copy is started again, twice at most, before the wait gives up.
  bool window_shows(Reader& reader, const std::function<bool(const Ref& window)>& found);

 private:
  void start() {
    embedded_before = desktop.embedded.size();
    app = fork();
    if (app == 0) {
      if (fs::exists(scenario_path)) setenv("VANTORELL_FAKE_SCENARIO", scenario_path.c_str(), 1);
      int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, STDERR_FILENO);
      execl(VANTORELL_CONNECT, VANTORELL_CONNECT, nullptr);
      _exit(127);
    }
  }
  void stop() {
    if (app <= 0) return;
    kill(app, SIGTERM);
    waitpid(app, nullptr, 0);
    app = -1;
  }
  bool windowless() { return log().find("no window can be shown") != std::string::npos; }
};

bool AppWindowOnBus::window_shows(Reader& reader, const std::function<bool(const Ref& window)>& found) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool without_window = false;
    const bool shown = eventually([&] {
      if ((without_window = windowless())) return true;
      const std::optional<Ref> root = application(0ms);
      if (!root) return false;
      try {
        const std::vector<Ref> windows = reader.children(*root);
        return !windows.empty() && found(windows[0]);
      } catch (const sdbus::Error&) {
        return false;
      }
    }, kWindowLimit);
    if (shown && !without_window) return true;
    if (!without_window) return false;
    stop();
    start();
  }
  return false;
}

// The id of the program's window on the display, found once by its process and name (both: by
// itself xdotool takes either, and other tests' windows have the same name). A walk of every
// window fails when another test's window goes away during it, so a failed search is made again.
std::string x_window_of(pid_t pid) {
  const std::string search = "xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name 'Vantorell Zadevid' 2>/dev/null";
  std::string id;
  eventually([&] {
    id.clear();
    if (FILE* p = popen(search.c_str(), "r")) {
      char buf[64];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) id.append(buf, n);
      pclose(p);
    }
    if (const size_t nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
    return !id.empty();
  }, kWindowLimit);
  return id;
}

TEST(AppAccessibilityOnTheBus, AReaderWalksTheWindowAndPressesTheCardsButton) {
  // The pairing never ends by itself, so a slow reader still finds its card.
  AppWindowOnBus a(R"({"pairing":{"outcome":"none"}})");
  Reader reader(a.bus);
  // The window comes once its first update went over.
  std::optional<Ref> button;
  ASSERT_TRUE(a.window_shows(reader, [&](const Ref& window) {
    button = reader.find(window, "connect-computer");
    return button.has_value();
  })) << a.log();
  const Ref app = *a.application();
  EXPECT_EQ(std::string(app.get<1>()), kRootPath);
  EXPECT_EQ(reader.role(app), kRoleApplication);
  EXPECT_EQ(reader.text(app, "Name"), "Vantorell Zadevid");
  const Ref window = reader.children(app)[0];
  EXPECT_EQ(reader.role(window), kRoleFrame);
  EXPECT_EQ(reader.text(window, "Name"), "Vantorell Zadevid");
  EXPECT_EQ(reader.role(*button), kRolePushButton);
  EXPECT_EQ(reader.text(*button, "Name"), "Zadevid this computer");
  EXPECT_TRUE(reader.has_state(*button, kStateEnabled));
  EXPECT_TRUE(reader.has_state(*button, kStateFocusable));
  const auto box = reader.extents(*button);
  EXPECT_GT(box[2], 0);
  EXPECT_GT(box[3], 0);

  const std::string invite = "Let your Agents use this computer, within the access you allow.";
  const std::optional<Ref> words = reader.find_label(window, invite);
  ASSERT_TRUE(words.has_value());
  EXPECT_EQ(reader.read_text(*words), invite) << "the card's text reads as text";

  EXPECT_TRUE(reader.act(*button, "focus"));
  ASSERT_TRUE(a.listener.focused.wait_count(1)) << a.log();
  EXPECT_EQ(a.listener.focused.items()[0], std::string(button->get<1>())) << "the focus event comes from the button";
  EXPECT_TRUE(eventually([&] { return reader.has_state(*button, kStateFocused); }));

  // Tab in the window moves focus on, and the reader hears of it from the next control.
  // Other tests' windows may share the display: this program's is found once by its process
  // and then addressed by its id, and the Tab is sent again when another window took the
  // input focus before it arrived or xdotool failed.
  const std::string id = x_window_of(a.app);
  ASSERT_FALSE(id.empty()) << "no window of the program is mapped";
  const std::string tab = "timeout -k 5 30 xdotool windowfocus --sync " + id + " key Tab";
  bool moved = false;
  for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
    if (std::system(tab.c_str()) != 0) {
      std::this_thread::sleep_for(500ms);
      continue;
    }
    moved = a.listener.focused.wait_count(2, 15s);
  }
  ASSERT_TRUE(moved) << a.log();
  const std::string next = a.listener.focused.items()[1];
  EXPECT_NE(next, std::string(button->get<1>()));
  EXPECT_TRUE(eventually([&] { return reader.has_state(Ref(app.get<0>(), sdbus::ObjectPath(next)), kStateFocused); }));
  EXPECT_FALSE(reader.has_state(*button, kStateFocused));

  EXPECT_TRUE(reader.act(*button, "click"));
  // Pairing starts: the card shows its approval button instead.
  EXPECT_TRUE(eventually([&] { return reader.find(window, "open-approval").has_value(); })) << a.log();
  const std::vector<std::string> events = a.listener.objects.items();
  EXPECT_NE(std::find(events.begin(), events.end(), "ChildrenChanged"), events.end()) << "the card's body was replaced";
  EXPECT_NE(std::find(events.begin(), events.end(), "StateChanged"), events.end()) << "focus states changed";
  const std::string log = a.log();
  EXPECT_NE(log.find("zarn: a11y Vantorell Zadevid: activated"), std::string::npos) << log;
  EXPECT_NE(log.find("zarn: a11y update: "), std::string::npos) << log;
  EXPECT_NE(log.find(": Click on #"), std::string::npos) << log;
}

TEST(AppAccessibilityOnTheBus, AReaderSetsTheSearchFieldsTextAndTheSessionsListFollows) {
  AppWindowOnBus a(
      R"({"status":{"state":"connected","machine":{"machineId":"mch_1","name":"box","workspaceId":"wks_1",)"
      R"("apiOrigin":"https://eu.vantorell.com","accessMode":"full-access"}},)"
      R"("sessions":[{"id":"ses_1","title":"Write the notes","state":"failed","codingAgent":"codex",)"
      R"("lastActivityAt":0},{"id":"ses_2","title":"Tidy the logs","state":"running","lastActivityAt":0}]})");
  Reader reader(a.bus);
  std::optional<Ref> field;
  ASSERT_TRUE(a.window_shows(reader, [&](const Ref& window) {
    field = reader.find(window, "search-input");
    return field && reader.find(window, "session-ses_1").has_value();
  })) << a.log();
  const Ref app = *a.application();
  const Ref window = reader.children(app)[0];

  EXPECT_TRUE(reader.set_text_contents(*field, "logs"));
  EXPECT_TRUE(eventually([&] { return reader.read_text(*field) == "logs"; })) << a.log();
  EXPECT_TRUE(eventually([&] { return !reader.find(window, "session-ses_1").has_value(); }))
      << "the list still shows a session that does not match";
  EXPECT_TRUE(reader.find(window, "session-ses_2").has_value());
  EXPECT_TRUE(reader.find_label(window, "All (1)").has_value());
  EXPECT_TRUE(eventually([&] { return reader.has_state(*field, kStateFocused); })) << "the field took the focus";
  EXPECT_NE(a.log().find(": SetValue on #"), std::string::npos) << a.log();

  // A megabyte comes in cut to the field's limit, with a line in the log.
  std::string big;
  while (big.size() < 1'000'000) big += "abcdefghij";
  EXPECT_TRUE(reader.set_text_contents(*field, big));
  EXPECT_TRUE(eventually([&] { return reader.read_text(*field) == big.substr(0, 8192); })) << a.log();
  EXPECT_NE(a.log().find("zarn: a field holds at most 8192 bytes of text: 991808 bytes of what came in were left out"),
            std::string::npos)
      << a.log();
}

TEST(AppAccessibilityOnTheBus, AReaderOpensTheAdvancedSectionAndFindsTheAgentPickerNamedByItsLabel) {
  AppWindowOnBus a(
      R"({"status":{"state":"connected","machine":{"machineId":"mch_1","name":"box","workspaceId":"wks_1",)"
      R"("apiOrigin":"https://eu.vantorell.com","accessMode":"full-access"}}})");
  Reader reader(a.bus);
  std::optional<Ref> tab;
  ASSERT_TRUE(a.window_shows(reader, [&](const Ref& window) {
    tab = reader.find(window, "tab-agents");
    return tab.has_value();
  })) << a.log();
  const Ref app = *a.application();
  const Ref window = reader.children(app)[0];
  EXPECT_TRUE(reader.act(*tab, "click"));
  std::optional<Ref> add;
  ASSERT_TRUE(eventually([&] { return (add = reader.find(window, "add-provider")).has_value(); })) << a.log();
  EXPECT_TRUE(reader.act(*add, "click"));
  std::optional<Ref> advanced;
  ASSERT_TRUE(eventually([&] { return (advanced = reader.find(window, "advanced")).has_value(); })) << a.log();
  EXPECT_TRUE(reader.has_state(*advanced, kStateExpandable));
  EXPECT_TRUE(reader.has_state(*advanced, kStateCollapsed));
  EXPECT_FALSE(reader.find(window, "binary-path").has_value()) << "the section starts closed";

  // The picker has no name of its own: the field's label names it, and the two point at each other.
  const std::optional<Ref> picker = reader.find(window, "agent-picker");
  ASSERT_TRUE(picker.has_value());
  EXPECT_EQ(reader.text(*picker, "Name"), "Coding agent");
  std::optional<Ref> label;
  for (const Relation& r : reader.relations(*picker))
    if (r.get<0>() == kRelationLabelledBy && r.get<1>().size() == 1) label = r.get<1>()[0];
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(reader.text(*label, "Name"), "Coding agent");
  bool points_back = false;
  for (const Relation& r : reader.relations(*label))
    for (const Ref& t : r.get<1>()) points_back = points_back || (r.get<0>() == kRelationLabelFor && t.get<1>() == picker->get<1>());
  EXPECT_TRUE(points_back);

  EXPECT_TRUE(reader.act(*advanced, "expand"));
  EXPECT_TRUE(eventually([&] { return reader.has_state(*advanced, kStateExpanded); })) << a.log();
  EXPECT_FALSE(reader.has_state(*advanced, kStateCollapsed));
  EXPECT_TRUE(eventually([&] { return reader.find(window, "binary-path").has_value(); })) << "the section opened";
  EXPECT_NE(a.log().find(": Expand on #"), std::string::npos) << a.log();

  // What the dialog's body holds below its fold is there but not on screen.
  std::optional<Ref> below, above;
  ASSERT_TRUE(eventually([&] {
    below = reader.find(window, "add-variable");
    above = reader.find(window, "provider-name");
    return below && above;
  }));
  EXPECT_TRUE(reader.has_state(*above, kStateShowing));
  EXPECT_FALSE(reader.has_state(*below, kStateShowing)) << "a control below the fold reads as showing";
}

TEST(AppAccessibilityOnTheBus, ARegistryThatGoesAndComesBackGetsTheWindowAgain) {
  AppWindowOnBus a(R"({"pairing":{"outcome":"none"}})");
  ASSERT_TRUE(a.desktop.embedded.wait_count(1)) << a.log();
  const Ref app = a.desktop.embedded.items()[0];
  Reader reader(a.bus);
  ASSERT_TRUE(eventually([&] {
    const std::vector<Ref> windows = reader.children(app);
    return !windows.empty() && reader.find(windows[0], "connect-computer").has_value();
  }, kWindowLimit))
      << a.log();

  a.desktop.registry_leaves();
  // Without a registry readers lost the window: its objects go with it.
  EXPECT_TRUE(eventually([&] { return reader.children(app).empty(); })) << a.log();
  EXPECT_TRUE(eventually([&] { return a.log().find("zarn: a11y Vantorell Zadevid: deactivated") != std::string::npos; }))
      << a.log();
  a.desktop.registry_returns();
  ASSERT_TRUE(a.desktop.embedded.wait_count(2)) << "the application embeds again" << a.log();
  EXPECT_TRUE(eventually([&] {
    const std::vector<Ref> windows = reader.children(app);
    return !windows.empty() && reader.find(windows[0], "connect-computer").has_value();
  }, kWindowLimit))
      << "the whole window comes back" << a.log();
}

}  // namespace
}  // namespace vantorell::app_accessibility_bus_test
