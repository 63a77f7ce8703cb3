// Start-up of the background services and the turn's steps that write to the disk.
#include <gtest/gtest.h>

#include "app/src/controller.h"
#include "app/src/settings.h"
#include "app/src/start.h"
#include "app/tests/app_test_support.h"

namespace vantorell::app_start_test {
namespace {

using vantorell_test::read_file;
using vantorell_test::ScopedEnv;
using vantorell_test::TempDir;
using vantorell_test::write_file;
namespace fs = std::filesystem;

// Checks what start-up and single controller turns leave on the disk under a temporary home: the
// launch-at-login entry and the saved settings. The fixture points the environment into one
// temporary folder, and its events thread ends at once. Tests put a value and its dirty flag in
// the state, run a turn, then compare the files, the flag and the notice. The fields depend on
// their order, since the environment is built from the paths above it.
struct DiskFixture : ::testing::Test {
  TempDir tmp;
  fs::path home = tmp / "home";
  fs::path app_entry = home / ".config/autostart/vantorell-connect.desktop";
  fs::path daemon_entry = home / ".config/autostart/vantorell-machine.desktop";
  ScopedEnv env{{"HOME", home.string()},
                {"VANTORELL_HOME", (tmp / "state").string()},
                {"XDG_CACHE_HOME", (tmp / "cache").string()},
                {"VANTORELL_DAEMON", (tmp / "no-daemon").string()},
                // The tests never reach the service's site.
                {"VANTORELL_DISABLE_UPDATES", "1"},
                {"APPIMAGE", (tmp / "apps/Vantorell \"Zadevid\".AppImage").string()}};

  // The events thread ends at once: these tests look at the disk only.
  void start(AppState& s) {
    BackgroundOptions options;
    EventsConfig events;
    events.keep_running = [] { return false; };
    events.search_path = "/usr/bin:/bin";
    options.events = events;
    options.ticker = false;
    start_background_services(s, std::make_shared<const zarn::Waker>([] {}), options);
  }
};

TEST_F(DiskFixture, StartUpRewritesTheEntryOnlyWhenLaunchAtLoginIsOn) {
  AppState off = load_initial_state();
  start(off);
  // With the setting off, start-up doesn't even create the folder.
  EXPECT_FALSE(fs::exists(home / ".config"));
  ASSERT_TRUE(off.services);
  EXPECT_EQ(off.services->state_dir, tmp / "state");
  EXPECT_EQ(off.services->client.control_socket, tmp / "state/control.sock");
  EXPECT_FALSE(off.updates_enabled);

  // The daemon's entry alone makes the setting load as on; start-up then swaps it for the
  // application's own entry.
  write_file(daemon_entry, "[Desktop Entry]\n");
  AppState on = load_initial_state();
  EXPECT_TRUE(on.launch_at_login);
  start(on);
  EXPECT_FALSE(fs::exists(daemon_entry));
  // The quote in the file name is escaped twice: once for the quoted argument, giving \", and
  // again for the entry's string value, giving \\".
  EXPECT_NE(read_file(app_entry).find(R"(Exec=")" + (tmp / R"(apps/Vantorell \\"Zadevid\\".AppImage)").string() +
                                      R"(" --background)"),
            std::string::npos)
      << read_file(app_entry);
  EXPECT_FALSE(on.notice);
}

TEST_F(DiskFixture, LaunchAtLoginStepWritesOrCorrectsItselfToTheDisk) {
  AppState s = new_app_state(0);
  s.launch_at_login = true;
  s.launch_at_login_dirty = true;
  zarn::TurnEffects r;
  EXPECT_TRUE(controller_turn(s, r)) << "a handled change counts, without services too";
  EXPECT_TRUE(fs::exists(app_entry));
  EXPECT_FALSE(s.launch_at_login_dirty);

  // The folder cannot take the entry: the state follows what is really on disk.
  fs::remove_all(app_entry.parent_path());
  // A plain file in the folder's place makes the write fail for any user, root included, which
  // permission bits wouldn't.
  write_file(app_entry.parent_path(), "a file where the folder should be");
  s.launch_at_login_dirty = true;
  controller_turn(s, r);
  EXPECT_FALSE(s.launch_at_login);
  ASSERT_TRUE(s.notice);
  fs::remove(app_entry.parent_path());

  // The folder is free again, so only the line break in the program's path can make this turn
  // fail.
  ScopedEnv no_program{{"APPIMAGE", "x\ny"}};
  s.launch_at_login = true;
  s.launch_at_login_dirty = true;
  s.notice.reset();
  controller_turn(s, r);
  EXPECT_FALSE(s.launch_at_login);
  EXPECT_TRUE(s.notice) << "a path no launcher line can carry is refused with a reason";
}

TEST_F(DiskFixture, AFailedSaveSaysSoAndKeepsTheChoice) {
  AppState s = load_initial_state();
  start(s);
  // Done after start-up, so the services begin normally and only the later save meets the blocked
  // folder.
  fs::remove_all(tmp / "state");
  write_file(tmp / "state", "not a folder");
  s.auto_update = false;
  s.settings_dirty = true;
  zarn::TurnEffects r;
  controller_turn(s, r);
  ASSERT_TRUE(s.notice);
  // rfind from position 0 is a prefix test; the reason after it is left open.
  EXPECT_EQ(s.notice->rfind("Couldn't save the setting: ", 0), 0u) << *s.notice;
  // Unlike launch at login, which falls back to what the disk says, this choice stays in memory.
  EXPECT_FALSE(s.auto_update);
  EXPECT_FALSE(s.settings_dirty) << "the next save waits for the next change";
}

}  // namespace
}  // namespace vantorell::app_start_test
